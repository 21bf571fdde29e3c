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
from .plexa_output import (LINE_LIMIT, STOPPED, TraceError, raw_lines, read_count, read_header,
                           text_of)

START, CLAIM, ENQUEUE, PROCESS, PROCESSED, SEND, ARRIVE, STOP = range(8)

# The events' names in the events CSV, by kind.
EVENT_NAMES = ("start", "claim", "enqueue", "process", "processed", "send", "arrive", "stop")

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


class TraceReader:
    """A trace read from a binary stream: `header` at once, then `events()` to iterate, and
    after that `count` (plexa's own count of processed messages) and `lines` (how many)."""

    def __init__(self, stream):
        self._lines = raw_lines(stream)
        self._number = 0
        self._last = None
        self.header = read_header(self._numbered())
        self.count = None

    @property
    def lines(self):
        """The lines read, counted as wc -l counts them: the console's carriage return after
        the last line feed is no line of its own."""
        tail = self._last
        return self._number - (tail is not None and not tail.endswith(b"\n") and not tail.strip())

    def _numbered(self):
        for raw in self._lines:
            self._number += 1
            self._last = raw
            yield self._number, text_of(raw)

    def events(self):
        """(line, time, node, kind, destination, until) for each step line; node is 0 for
        the two lines of the whole run, destination and until 0 where the line has none."""
        number = self._number
        started = False
        fixed = _FIXED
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
                    raise _bad_line(raw, line, number)
                if not started:
                    raise TraceError("a step comes before \"Starting simulation\"", number)
                kind = fixed.get(what)
                if kind is not None:
                    yield number, time, node, kind, 0, 0
                elif what.startswith(_PROCESSING):
                    yield (number, time, node, PROCESS, 0,
                           _number(what[len(_PROCESSING):], raw, line, number))
                elif what.startswith(_SENDING):
                    destination, arriving, arrival = what[len(_SENDING):].partition(_ARRIVING)
                    if not arriving:
                        raise _bad_line(raw, line, number)
                    yield (number, time, node, SEND, _number(destination, raw, line, number),
                           _number(arrival, raw, line, number))
                else:
                    raise _bad_line(raw, line, number)
                continue
            text = text_of(line)
            if colon and rest == b"Starting simulation" and _is_number(head) and not started:
                started = True
                yield number, int(head), 0, START, 0, 0
            elif colon and rest == b"Stop time reached" and _is_number(head) and started:
                yield number, int(head), 0, STOP, 0, 0
            elif text == STOPPED and started:
                self._number = number
                self._read_count()
                return
            elif text.startswith(_NOT_RUN):
                raise TraceError(f"plexa did not run the simulation: {text}", number)
            elif not started and read_count(text, number) is not None:
                raise TraceError("the run was not traced: there are no trace lines "
                                 "(run plexa with -t)", number)
            else:
                raise _bad_line(raw, line, number)
        raise TraceError(f"truncated: the trace ends after line {number} without plexa's "
                         f"count (\"Messages processed: N\")")

    def _read_count(self):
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
            raise TraceError(f"truncated: the trace ends after line {self._number} without "
                             f"plexa's count (\"Messages processed: N\")")


def _is_number(field):
    return field.strip().lstrip(b"-").isdigit()


def _number(field, raw, line, number):
    try:
        return int(field)
    except ValueError:
        raise _bad_line(raw, line, number)


def _bad_line(raw, line, number):
    """The error for a line of the wrong shape; a last line without its line end is where
    a trace was cut off, and is called that."""
    shown = ascii(text_of(line)[:70])
    if len(raw) == LINE_LIMIT and not raw.endswith(b"\n"):
        return TraceError(f"not a trace line: a line longer than {LINE_LIMIT} bytes", number)
    if not raw.endswith(b"\n"):
        return TraceError(f"truncated: the trace ends in the middle of a line: {shown}", number)
    return TraceError(f"not a trace line: {shown}", number)
