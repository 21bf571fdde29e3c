#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The speed figures the project holds itself to, each against its peer and its goal.

Every figure is a ratio of processor time (user + system of the child alone, from wait4),
ours over the peer's: the two programs take turns, each run pinned to one processor, and
the ratio is of the medians. A 32-bit x86 build, when given, adds its own figures.

  bench/figures.py [--runs N] [--cpu N] [--only CASE,...] [--samples FILE] BUILD [I386_BUILD]
  bench/figures.py --table-from SAMPLES     the table again from the samples of a run

--samples appends each run's time to FILE, one "figures CASE PROGRAM cpu_seconds VALUE" a
line, in the form bench/report.sh gathers; --table-from reads such a file back.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator


@dataclass(frozen=True)
class Side:
    """One program of a figure: which build it comes from and how it is run."""

    build: str  # "main" or "i386"
    program: str
    args: tuple[str, ...] = ()


@dataclass(frozen=True)
class Figure:
    case: str
    title: str
    ours: Side
    peer: Side
    goal: float
    # What both sides must print alike: the same bytes (plexa against itself on another
    # build), the same "Messages processed" line (plexa against its state machine) or the
    # same sum of the bytes (the streams).
    same: str = ""


BIG = ("-n", "100000", "-s", "1000000", "-p", "1000")
MILLION = ("-n", "1000000", "-s", "100000")
STREAM_MIB = "64"

FIGURES = [
    Figure("plexa-defaults", "plexa defaults / state machine",
           Side("main", "plexa"), Side("main", "plexa_floor"), 1.3, "messages"),
    Figure("plexa-100000", "plexa -n 100000 -s 1000000 -p 1000 / state machine",
           Side("main", "plexa", BIG), Side("main", "plexa_floor", BIG), 1.6, "messages"),
    Figure("plexa-1000000", "plexa -n 1000000 -s 100000 / state machine",
           Side("main", "plexa", MILLION), Side("main", "plexa_floor", MILLION), 2.5, "messages"),
    Figure("i386-tarvo-500", "i386: tarvo n=500 / bare switch on i386",
           Side("i386", "tarvo"), Side("i386", "tarvo_chain_floor", ("-k", "10000", "-n", "500")), 1.5),
    Figure("i386-plexa-100000", "i386: plexa -n 100000, i386 / x86-64 build",
           Side("i386", "plexa", BIG), Side("main", "plexa", BIG), 1.3, "bytes"),
    Figure("put", f"inline put / putc_unlocked ({STREAM_MIB} MiB)",
           Side("main", "bench_streams", ("write", "{file}", STREAM_MIB)),
           Side("main", "bench_streams_stdio", ("write", "{file}", STREAM_MIB)), 1.3, "sum"),
    Figure("get", f"inline get / getc_unlocked ({STREAM_MIB} MiB)",
           Side("main", "bench_streams", ("read", "{file}")),
           Side("main", "bench_streams_stdio", ("read", "{file}")), 1.5, "sum"),
    Figure("tarvo-500", "tarvo n=500 / bare switch",
           Side("main", "tarvo"), Side("main", "tarvo_chain_floor", ("-k", "10000", "-n", "500")), 1.2),
]


def run_once(command: list[str], cpu: int, out: Path) -> float:
    """Runs the command pinned to the processor; its processor time in seconds."""
    with open(out, "wb") as sink:
        # An interrupt inside Popen, after the fork, would leave the child running unseen:
        # it is held until the child is known.
        with interrupts_held():
            child = subprocess.Popen(["taskset", "-c", str(cpu), *command], stdout=sink,
                                     stderr=subprocess.PIPE)
        assert child.stderr is not None
        try:
            check_interrupt()
            errors = child.stderr.read()
            _, status, usage = os.wait4(child.pid, 0)
        except BaseException:
            # An interrupt or a termination ends the program being measured as well.
            child.kill()
            child.wait()
            raise
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(command)} failed with status {code}: {errors.decode(errors='replace')}")
    return usage.ru_utime + usage.ru_stime


def what_must_agree(figure: Figure, out: Path) -> bytes:
    data = out.read_bytes()
    if figure.same == "bytes":
        return data
    if figure.same == "messages":
        return b"".join(re.findall(rb"^Messages processed: *\d+", data, re.MULTILINE))
    if figure.same == "sum":
        return b"".join(re.findall(rb"sum -?\d+", data))
    return b""


def measure(figures: list[Figure], builds: dict[str, Path], runs: int, cpu: int,
            samples: Path | None) -> dict[tuple[str, str], list[float]]:
    times: dict[tuple[str, str], list[float]] = {}
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        # The streams' read runs read what the write run of the same program left.
        files = {name: work / f"{name}.data" for name in ("bench_streams", "bench_streams_stdio")}

        def command(side: Side) -> list[str]:
            args = [a.replace("{file}", str(files.get(side.program, ""))) for a in side.args]
            return [str(builds[side.build] / "bin" / side.program), *args]

        for run in range(runs):
            for figure in figures:
                outputs = []
                for role, side in (("ours", figure.ours), ("peer", figure.peer)):
                    out = work / f"{role}.out"
                    seconds = run_once(command(side), cpu, out)
                    times.setdefault((figure.case, role), []).append(seconds)
                    outputs.append(what_must_agree(figure, out))
                    if samples:
                        with open(samples, "a") as f:
                            f.write(f"figures {figure.case} {role} cpu_seconds {seconds:.6f}\n")
                if outputs[0] != outputs[1]:
                    sys.exit(f"{figure.title}: the two programs' outputs differ")
            print(f"[figures] run {run + 1} of {runs} done", file=sys.stderr)
    return times


def read_samples(path: Path) -> dict[tuple[str, str], list[float]]:
    times: dict[tuple[str, str], list[float]] = {}
    for line in path.read_text().splitlines():
        fields = line.split()
        if len(fields) == 5 and fields[0] == "figures" and fields[3] == "cpu_seconds":
            times.setdefault((fields[1], fields[2]), []).append(float(fields[4]))
    return times


def table(times: dict[tuple[str, str], list[float]], left_out: dict[str, str]) -> str:
    lines = [f"{'figure':52s} {'ours ms':>9s} {'peer ms':>9s} {'ratio':>6s} {'goal':>6s}  runs"]
    # The ratio is shown to three places, so that one just above its goal does not read as
    # equal to it.
    for figure in FIGURES:
        ours, peer = times.get((figure.case, "ours")), times.get((figure.case, "peer"))
        if not ours or not peer:
            uses_i386 = "i386" in (figure.ours.build, figure.peer.build)
            why = left_out.get(figure.case, "no i386 build: make i386" if uses_i386 else "not measured in this run")
            lines.append(f"{figure.title:52s} ({why})")
            continue
        o, p = statistics.median(ours), statistics.median(peer)
        ratio = o / p
        verdict = "met" if ratio <= figure.goal else "not met"
        lines.append(f"{figure.title:52s} {o * 1000:9.1f} {p * 1000:9.1f} {ratio:6.3f} "
                     f"{'<= ' + format(figure.goal, '.1f'):>6s}  {min(len(ours), len(peer)):4d}  {verdict}")
    return "\n".join(lines) + "\n"


def write_out(text: str) -> None:
    """Writes the table to standard output, or says why it could not (a full disc, a closed
    pipe) and fails."""
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as error:
        # Standard output goes nowhere from here on, so that the exit does not fail again.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(f"{Path(sys.argv[0]).name}: standard output: {error.strerror or error}")


# While set, an interrupt or a termination is held back until check_interrupt().
_holding = False
_held = False


def interrupted(number: int, frame: object) -> None:
    """The handler of SIGINT and SIGTERM: KeyboardInterrupt, unless held back."""
    global _held
    if _holding:
        _held = True
        return
    raise KeyboardInterrupt


@contextlib.contextmanager
def interrupts_held() -> Iterator[None]:
    global _holding
    _holding = True
    try:
        yield
    finally:
        _holding = False


def check_interrupt() -> None:
    """Raises the interrupt held back by interrupts_held(), if one came."""
    global _held
    if _held:
        _held = False
        raise KeyboardInterrupt


def main() -> None:
    signal.signal(signal.SIGTERM, interrupted)
    # A shell that started the script with interrupts ignored keeps them ignored.
    if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        signal.signal(signal.SIGINT, interrupted)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7, help="runs of each program (default 7)")
    parser.add_argument("--cpu", type=int, help="the processor to pin to (default: the last one allowed)")
    parser.add_argument("--samples", type=Path, help="append each run's time to this file")
    parser.add_argument("--table-from", type=Path, help="write the table from these samples alone")
    parser.add_argument("--only", help="measure only these figures, named by case, comma-separated: "
                        + ", ".join(f.case for f in FIGURES))
    parser.add_argument("build", type=Path, nargs="?")
    parser.add_argument("i386_build", type=Path, nargs="?")
    options = parser.parse_args()

    if options.table_from:
        try:
            times = read_samples(options.table_from)
        except OSError as error:
            sys.exit(f"{parser.prog}: --table-from {options.table_from}: {error.strerror or error}")
        write_out(table(times, {}))
        return
    if options.build is None:
        parser.error("the build directory is needed")
    if not options.build.is_dir():
        parser.error(f"no build directory {options.build}: run make first")
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    allowed = os.sched_getaffinity(0)
    cpu = options.cpu if options.cpu is not None else max(allowed)
    if cpu not in allowed:
        parser.error(f"--cpu {cpu}: not one of the processors this process may run on "
                     f"({', '.join(str(c) for c in sorted(allowed))})")
    if options.samples:
        # Found out now rather than after the first run.
        try:
            with open(options.samples, "a"):
                pass
        except OSError as error:
            parser.error(f"--samples {options.samples}: {error.strerror or error}")
    builds = {"main": options.build}
    left_out: dict[str, str] = {}
    if options.i386_build and (options.i386_build / "bin" / "plexa").is_file():
        builds["i386"] = options.i386_build
    wanted = set(options.only.split(",")) if options.only is not None else {f.case for f in FIGURES}
    unknown = wanted - {f.case for f in FIGURES}
    if unknown:
        parser.error("no such figure: " + ", ".join(repr(name) for name in sorted(unknown)))
    chosen = []
    for figure in FIGURES:
        if figure.case not in wanted:
            left_out[figure.case] = "not asked for"
            continue
        sides = (figure.ours, figure.peer)
        missing = [str(builds[s.build] / "bin" / s.program) for s in sides
                   if s.build in builds and not (builds[s.build] / "bin" / s.program).is_file()]
        if any(s.build not in builds for s in sides):
            left_out[figure.case] = "no i386 build: make i386"
        elif missing:
            left_out[figure.case] = "not built: " + ", ".join(missing)
        else:
            chosen.append(figure)
    times = measure(chosen, builds, options.runs, cpu, options.samples)
    write_out(table(times, left_out))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        # The program being measured had the same interrupt; nothing half-measured is shown.
        sys.exit(f"{Path(sys.argv[0]).name}: interrupted")
