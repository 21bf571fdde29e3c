#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a 64-bit ARM procedure moves its stack position further before its stack check
than the margin kept above the guard word allows.

A word-level procedure compares the stack position less machine_stack_margin with the guard
word only after its prologue has run, so the frame the prologue takes must fit the margin:
a larger one writes below the guard before the check can report the overflow.

Usage: frames_before_stack_check.py STACK_LIMITS_HEADER
           (--objdump OBJDUMP OBJECT_DIR... | --listing FILE)
"""
import argparse
import pathlib
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(?P<name>[^>]+)>:$")
# The prologue's moves of sp: a pre-indexed store (stp x29, x30, [sp, #-96]!) and a
# subtraction, possibly of a shifted immediate (sub sp, sp, #0x1, lsl #12).
PRE_INDEXED = re.compile(r"\bst[pr]\w*\s+.*\[sp, #-(?P<bytes>\d+)\]!")
SUBTRACT = re.compile(r"\bsub\s+sp, sp, #(?P<bytes>0x[0-9a-f]+|\d+)(?:, lsl #(?P<shift>\d+))?")
# A subtraction from sp by a register: a frame of a size known only at run time.
SUBTRACT_REGISTER = re.compile(r"\bsub\s+sp, sp, [wx]\d+")


def margin_from(header: pathlib.Path) -> int:
    """The margin of the build without the sanitizer: the #else branch of WORD_ASAN."""
    text = header.read_text()
    branch = re.search(r"#ifdef WORD_ASAN\n.*?#else\n(?P<plain>.*?)#endif", text, re.S)
    if branch is None:
        sys.exit(f"{header}: no #ifdef WORD_ASAN ... #else ... #endif around the margin")
    found = re.search(r"machine_stack_margin\s*=\s*(\d+)\s*;", branch.group("plain"))
    if found is None:
        sys.exit(f"{header}: no plain machine_stack_margin in the build without the sanitizer")
    return int(found.group(1))


def frames_before_check(listing: str, margin: int) -> dict[str, int | None]:
    """Each function that makes the check, with the bytes its prologue moved sp down before
    it (None where a move's size is known only at run time)."""
    check = re.compile(rf"\bsub\s+x\d+, sp, #0x{margin:x}$")
    frames: dict[str, int | None] = {}
    name, depth, checked = None, 0, False
    for line in listing.splitlines():
        line = line.rstrip()
        start = FUNCTION.match(line)
        if start:
            name, depth, checked = start.group("name"), 0, False
            continue
        if name is None or checked:
            continue
        instruction = line.split("\t", 1)[-1].split("//")[0].rstrip()
        if check.search(instruction):
            frames[name] = depth
            checked = True
        elif SUBTRACT_REGISTER.search(instruction):
            depth = None
        elif depth is not None:
            moved = PRE_INDEXED.search(instruction)
            if moved:
                depth += int(moved.group("bytes"))
            moved = SUBTRACT.search(instruction)
            if moved:
                depth += int(moved.group("bytes"), 0) << int(moved.group("shift") or 0)
    return frames


def disassemble(objdump: str, folders: list[pathlib.Path]) -> str:
    objects = sorted(str(p) for folder in folders for p in folder.rglob("*.o"))
    if not objects:
        sys.exit(f"no object files in {' '.join(map(str, folders))}")
    listing = []
    for at in range(0, len(objects), 64):
        listing.append(subprocess.run([objdump, "-d", "--no-show-raw-insn", *objects[at:at + 64]],
                                      check=True, capture_output=True, text=True).stdout)
    return "\n".join(listing)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("header", type=pathlib.Path)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--objdump", nargs="+", metavar="OBJDUMP OBJECT_DIR")
    source.add_argument("--listing", type=pathlib.Path)
    args = parser.parse_args()
    margin = margin_from(args.header)
    if args.listing:
        listing = args.listing.read_text()
    else:
        if len(args.objdump) < 2:
            parser.error("--objdump takes the objdump and at least one folder of objects")
        listing = disassemble(args.objdump[0], [pathlib.Path(p) for p in args.objdump[1:]])
    frames = frames_before_check(listing, margin)
    if not frames:
        print(f"no function checks its stack against a margin of {margin} bytes", file=sys.stderr)
        return 1
    unknown = sorted(name for name, depth in frames.items() if depth is None)
    over = sorted((depth, name) for name, depth in frames.items() if depth is not None and depth > margin)
    for name in unknown:
        print(f"{name}: a frame of a size known only at run time before its stack check", file=sys.stderr)
    for depth, name in over:
        print(f"{name}: {depth} bytes before its stack check, past the margin of {margin}", file=sys.stderr)
    largest = max((depth, name) for name, depth in frames.items() if depth is not None)
    print(f"{len(frames)} functions check their stack; the largest frame before the check is "
          f"{largest[0]} bytes ({largest[1]}), the margin {margin}")
    return 1 if unknown or over else 0


if __name__ == "__main__":
    sys.exit(main())
