# SPDX-License-Identifier: MIT
"""What every plexa run writes around its trace: the header and the closing count.

plexa writes to the console, where each newline reaches standard output as carriage return,
line feed, carriage return. A line is therefore whatever lies between two line feeds, less
the carriage returns at either end; plain newline files (after `tr -d '\\r'`) and CR LF
files read the same way.
"""
from __future__ import annotations

import functools
import re
from typing import BinaryIO, Iterator, Union

# The header's lines in the order plexa writes them, each with the run parameter it gives.
HEADER_FIELDS = (
    ("Network nodes:", "nodes"),
    ("Stop time:", "stop_time"),
    ("Max processing time:", "max_processing_time"),
    ("Random number seed:", "seed"),
)
ENTERED = "Plexa entered"
STOPPED = "Simulation stopped"
COUNT_PREFIX = "Messages processed:"

# plexa's values are 32-bit words, and a network has no negative number of nodes.
WORD_MIN, WORD_MAX = -2 ** 31, 2 ** 31 - 1

_NUMBER = re.compile(r"-?\d+\Z")

# The longest line read whole: plexa's are under a hundred bytes, and a file without line
# ends (not a trace) must not be read into memory as one line.
LINE_LIMIT = 65536


class TraceError(Exception):
    """Input that is not what plexa writes, with the line it was found on (0: the end)."""

    def __init__(self, message: str, line: int = 0) -> None:
        super().__init__(message)
        self.line = line

    def __str__(self) -> str:
        text = super().__str__()
        return f"line {self.line}: {text}" if self.line else text


def text_of(raw: Union[bytes, str]) -> str:
    """One line of plexa's output as text: the console's carriage returns taken off."""
    return raw.strip(b"\r\n").decode("latin-1") if isinstance(raw, bytes) else raw.strip("\r\n")


class Header:
    """The run's parameters as the header gives them: the values plexa actually used."""

    __slots__ = tuple(name for _, name in HEADER_FIELDS)
    nodes: int
    stop_time: int
    max_processing_time: int
    seed: int

    def __init__(self, **values: int) -> None:
        for _, name in HEADER_FIELDS:
            setattr(self, name, values[name])

    def as_dict(self) -> dict[str, int]:
        return {name: getattr(self, name) for _, name in HEADER_FIELDS}

    def arguments(self) -> str:
        """The plexa command-line arguments that repeat this run."""
        return (f"-n {self.nodes} -s {self.stop_time} -p {self.max_processing_time} "
                f"-r {self.seed}")


def read_header(lines: Iterator[tuple[int, str]]) -> Header:
    """Reads the header from an iterator of (line number, text) pairs, up to and including
    the blank line after it. Leading blank lines are skipped; anything else before
    "Plexa entered" means the input is not plexa's output."""
    number = 0
    for number, text in lines:
        if text == "":
            continue
        if text == ENTERED:
            break
        if text.startswith("Bad arguments for plexa"):
            raise TraceError(f"plexa refused its arguments: {text}", number)
        raise TraceError(f"not plexa's output: expected \"{ENTERED}\", found {ascii(text[:60])}",
                         number)
    else:
        raise TraceError(f"not plexa's output: no \"{ENTERED}\" line" if number == 0
                         else f"not plexa's output: no \"{ENTERED}\" line in {number} lines")
    values: dict[str, int] = {}
    expected = iter(HEADER_FIELDS)
    for number, text in lines:
        if text == "" and not values:
            continue  # the blank line after "Plexa entered"
        if text == "":
            break
        field = next(expected, None)
        if field is None or not text.startswith(field[0]):
            raise TraceError(f"the header has an unexpected line {ascii(text[:60])}", number)
        label, name = field
        value = text[len(label):].strip()
        if not _NUMBER.match(value):
            raise TraceError(f"the header's \"{label}\" is not a number: {ascii(value)}", number)
        values[name] = int(value)
        if not WORD_MIN <= values[name] <= WORD_MAX or (name == "nodes" and values[name] < 0):
            raise TraceError(f"not plexa's output: the header's \"{label}\" {value} is not one "
                             f"plexa runs with", number)
    missing = [label for label, name in HEADER_FIELDS if name not in values]
    if missing:
        raise TraceError(f"truncated: the header ends before \"{missing[0]}\"")
    return Header(**values)


def read_count(text: str, number: int) -> int | None:
    """The count of a "Messages processed: N" line, or None when the line is another."""
    if not text.startswith(COUNT_PREFIX):
        return None
    value = text[len(COUNT_PREFIX):].strip()
    if not _NUMBER.match(value):
        raise TraceError(f"the count is not a number: {ascii(value)}", number)
    return int(value)


def raw_lines(stream: BinaryIO) -> Iterator[bytes]:
    """The lines of a binary stream with their line ends, each at most LINE_LIMIT bytes: a
    longer one comes in pieces, the first of which has no line end."""
    return iter(functools.partial(stream.readline, LINE_LIMIT), b"")


def numbered_lines(stream: BinaryIO) -> Iterator[tuple[int, str]]:
    """(line number, text) for each line of a binary stream, carriage returns taken off."""
    for number, raw in enumerate(raw_lines(stream), 1):
        yield number, text_of(raw)
