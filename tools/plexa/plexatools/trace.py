# SPDX-License-Identifier: MIT
"""Reading a plexa trace (the output of `plexa -t`) as a stream of events.

A trace is plexa's header, the line "Starting simulation", one line per step of the
simulation, "Stop time reached" (when the deadline coroutine exists), "Simulation stopped"
and the count "Messages processed: N". Each step line is the simulated time in eight
positions and, for a message, its node in four, then what happened:

    node not busy                                   CLAIM: the message takes the idle node
    busy so appending message to end of work queue  ENQUEUE: it joins the node's work queue
    processing message until U                      PROCESS: its processing runs to time U
    message processed                               PROCESSED: its processing has ended
    sending message to node D to arrive at A        SEND: it leaves for node D, arriving at A
    message reached this node                       ARRIVE: it has reached the node

The reader checks each line's shape and hands the events on in order; whether they make a
consistent run is the business of the statistics (node_statistics.py). Lines are read one
at a time, so memory stays flat however long the trace is.
"""
from __future__ import annotations

import re
from enum import IntEnum
from typing import BinaryIO, Iterator, NamedTuple, Optional

from .plexa_output import (LINE_LIMIT, Header, TraceError, raw_lines, read_count,
                           read_header, text_of)


class Kind(IntEnum):
    """What a trace line says happened; the values index event_counts and EVENT_NAMES."""
    START = 0
    CLAIM = 1
    ENQUEUE = 2
    PROCESS = 3
    PROCESSED = 4
    SEND = 5
    ARRIVE = 6
    STOP = 7


START = Kind.START
CLAIM = Kind.CLAIM
ENQUEUE = Kind.ENQUEUE
PROCESS = Kind.PROCESS
PROCESSED = Kind.PROCESSED
SEND = Kind.SEND
ARRIVE = Kind.ARRIVE
STOP = Kind.STOP

# The events' names in the events CSV, by kind.
EVENT_NAMES = ("start", "claim", "enqueue", "process", "processed", "send", "arrive", "stop")


class Event(NamedTuple):
    """One step of the run; node is 0 for the two lines of the whole run, destination and
    until 0 where the line has none."""
    line: int
    time: int
    node: int
    kind: Kind
    destination: int
    until: int


_FIXED = {
    b"node not busy": CLAIM,
    b"busy so appending message to end of work queue": ENQUEUE,
    b"message processed": PROCESSED,
    b"message reached this node": ARRIVE,
}
_PROCESSING = b"processing message until "
_SENDING = b"sending message to node "
_ARRIVING = b" to arrive at "
_NOT_RUN = ("Can't ", "Bad arguments for plexa")
# What int() reads as a number, however long; and the plainer shape of the times of the
# lines of the whole run.
_INTEGER = re.compile(rb"[ \t\n\r\x0b\x0c]*[+-]?[0-9](?:_?[0-9])*[ \t\n\r\x0b\x0c]*")
_PLAIN = re.compile(rb"[ \t\n\r\x0b\x0c]*-?[0-9]+[ \t\n\r\x0b\x0c]*")
# The statistics keep 64-bit integers; a trace's numbers are plexa's 32-bit words.
INT64_MIN, INT64_MAX = -2 ** 63, 2 ** 63 - 1


class TraceReader:
    """A trace read from a binary stream: `header` at once, then `events()` to iterate, and
    after that `count` (plexa's own count of processed messages) and `lines` (how many)."""

    def __init__(self, stream: BinaryIO) -> None:
        self._lines: Iterator[bytes] = raw_lines(stream)
        self._number = 0
        self._last: Optional[bytes] = None
        self.header: Header = read_header(self._numbered())
        self.count: Optional[int] = None

    @property
    def lines(self) -> int:
        """The lines read, counted as wc -l counts them: the console's carriage return after
        the last line feed is no line of its own."""
        tail = self._last
        return self._number - (tail is not None and not tail.endswith(b"\n") and not tail.strip())

    @property
    def lines_read(self) -> int:
        """The lines read so far, blank ones and the header's included."""
        return self._number

    def _numbered(self) -> Iterator[tuple[int, str]]:
        for raw in self._lines:
            self._number += 1
            self._last = raw
            yield self._number, text_of(raw)

    def events(self) -> Iterator[Event]:
        """An Event for each step line, in order; plexa's count is read at the end."""
        number = self._number
        started = False
        fixed = _FIXED
        # Event's own constructor, without the frame of its generated __new__.
        new = tuple.__new__
        low, high = INT64_MIN, INT64_MAX
        for raw in self._lines:
            number += 1
            line = raw.strip(b"\r\n")
            if not line:
                continue
            head, colon, rest = line.partition(b": ")
            if colon and rest[:5] == b"node ":
                node_field, colon, what = rest[5:].partition(b": ")
                try:
                    time = int(head)
                    node = int(node_field)
                except ValueError:
                    time = _number(head, raw, number)
                    node = _number(node_field, raw, number)
                if not (low <= time <= high and low <= node <= high):
                    raise too_big(number)
                if not started:
                    raise before_start(number)
                kind = fixed.get(what)
                if kind is not None:
                    yield new(Event, (number, time, node, kind, 0, 0))
                elif what.startswith(_PROCESSING):
                    yield new(Event, (number, time, node, PROCESS, 0,
                                      _number(what[len(_PROCESSING):], raw, number)))
                elif what.startswith(_SENDING):
                    destination, arriving, arrival = what[len(_SENDING):].partition(_ARRIVING)
                    if not arriving:
                        raise bad_line(raw, number)
                    yield new(Event, (number, time, node, SEND, _number(destination, raw, number),
                                      _number(arrival, raw, number)))
                else:
                    raise bad_line(raw, number)
                continue
            if colon and rest == b"Starting simulation" and _PLAIN.fullmatch(head) and not started:
                started = True
                yield Event(number, _number(head, raw, number), 0, START, 0, 0)
            elif colon and rest == b"Stop time reached" and _PLAIN.fullmatch(head) and started:
                yield Event(number, _number(head, raw, number), 0, STOP, 0, 0)
            elif line == b"Simulation stopped" and started:
                self._number = number
                self.read_count()
                return
            else:
                raise other_line(raw, number, started)
        raise no_count(number)

    def read_count(self) -> None:
        """After "Simulation stopped": the count, then nothing but blank lines."""
        for number, text in self._numbered():
            if not text:
                continue
            if self.count is None:
                self.count = read_count(text, number)
                if self.count is None:
                    raise TraceError(f"expected \"Messages processed: N\", found {ascii(text[:60])}",
                                     number)
            else:
                raise TraceError(f"more lines after plexa's count: {ascii(text[:60])}", number)
        if self.count is None:
            raise no_count(self._number)

    def continue_from(self, lines: Iterator[bytes], number: int) -> None:
        """Reads the rest of the trace from lines, the line just read being number: for the
        compiled engine, which hands over after "Simulation stopped"."""
        self._lines = lines
        self._number = number


def _number(field: bytes, raw: bytes, number: int) -> int:
    try:
        value = int(field)
    except ValueError:
        # int() refuses digits beyond its limit as it refuses letters.
        if _INTEGER.fullmatch(field):
            raise too_big(number)
        raise bad_line(raw, number)
    if not INT64_MIN <= value <= INT64_MAX:
        raise too_big(number)
    return value


# The reader's errors, worded here for both engines.

def bad_line(raw: bytes, number: int) -> TraceError:
    """The error for a line of the wrong shape; a last line without its line end is where
    a trace was cut off, and is called that."""
    shown = ascii(text_of(raw)[:70])
    if len(raw) == LINE_LIMIT and not raw.endswith(b"\n"):
        return TraceError(f"not a trace line: a line longer than {LINE_LIMIT} bytes", number)
    if not raw.endswith(b"\n"):
        return TraceError(f"truncated: the trace ends in the middle of a line: {shown}", number)
    return TraceError(f"not a trace line: {shown}", number)


def other_line(raw: bytes, number: int, started: bool) -> TraceError:
    """The error for a line that is neither a step nor one of the whole run's."""
    text = text_of(raw)
    if text.startswith(_NOT_RUN):
        return TraceError(f"plexa did not run the simulation: {text}", number)
    if not started and read_count(text, number) is not None:
        return TraceError("the run was not traced: there are no trace lines "
                          "(run plexa with -t)", number)
    return bad_line(raw, number)


def before_start(number: int) -> TraceError:
    return TraceError("a step comes before \"Starting simulation\"", number)


def too_big(number: int) -> TraceError:
    return TraceError("not a plexa trace: a number far beyond plexa's 32-bit words", number)


def no_count(number: int) -> TraceError:
    return TraceError(f"truncated: the trace ends after line {number} without plexa's "
                      f"count (\"Messages processed: N\")")
