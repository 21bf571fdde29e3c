# SPDX-License-Identifier: MIT
"""A whole trace read into its statistics, by the compiled engine where it is found and by
the Python modules (trace.py, node_statistics.py) otherwise, with the same results and the
same errors.

The compiled engine is the library libplexa_trace_reader.so (tools/plexa/trace_reader/),
looked for beside these modules, then in the source tree's build/lib/, or wherever
PLEXATOOLS_READER names; PLEXATOOLS_READER=python
keeps to the Python engine. It does the per-line work over blocks of the stream; the header,
the lines after "Simulation stopped" and the wording of every error stay here.
"""
from __future__ import annotations

import ctypes
import os
from array import array
from collections import deque
from dataclasses import dataclass
from pathlib import Path
from typing import TYPE_CHECKING, BinaryIO, Callable, Optional

from .cli import ToolError
from .node_statistics import (NODE_NUMBERS, RunStatistics, arrival, count_differs, ends_before,
                              inconsistent, left_in, negative_time, node_order, node_outside,
                              not_its_end, sent_outside, time_back)
from .output_files import output_file
from .plexa_output import LINE_LIMIT, Header, TraceError
from .stats_tables import EVENT_COLUMNS, EventWriter
from .trace import (INT64_MAX, INT64_MIN, PROCESSED, TraceReader, bad_line, before_start,
                    no_count, other_line, too_big)

if TYPE_CHECKING:
    from .steady_state import ThroughputBatches

ENVIRONMENT = "PLEXATOOLS_READER"
PYTHON = "python"
LIBRARY = "libplexa_trace_reader.so"
# Large enough that a call into the library costs nothing a line, small enough to be no
# memory worth speaking of.
BLOCK = 1 << 20

# trace_reader.h: what ptr_read and ptr_resume return, and the errors.
MORE, ROWS, STOPPED, ERROR = range(4)
(_NONE, _BAD_LINE, _OTHER_LINE, _BEFORE_START, _TOO_BIG, _NO_COUNT, _NODE_OUTSIDE, _NODE_ORDER,
 _NEGATIVE_TIME, _TIME_BACK, _INCONSISTENT, _ENDS_BEFORE, _NOT_ITS_END, _SENT_OUTSIDE,
 _ARRIVAL, _COUNT, _LEFT_IN, _NO_MEMORY) = range(18)
_TOTALS = 17


class _Options(ctypes.Structure):
    _fields_ = [("nodes", ctypes.c_int64), ("stop_time", ctypes.c_int64),
                ("warmup", ctypes.c_int64), ("first_line", ctypes.c_int64),
                ("check", ctypes.c_int32), ("keep_series", ctypes.c_int32),
                ("events", ctypes.c_int32), ("pad", ctypes.c_int32),
                ("batch_count", ctypes.c_int64), ("batch_first", ctypes.c_int64),
                ("batch_length", ctypes.c_int64), ("series_width", ctypes.c_int64),
                ("series_whole", ctypes.c_int64)]


_P = ctypes.c_void_p
_SIZE = ctypes.POINTER(ctypes.c_size_t)
_SIGNATURES: dict[str, tuple[object, list[object]]] = {
    "ptr_new": (_P, [ctypes.POINTER(_Options)]),
    "ptr_free": (None, [_P]),
    "ptr_read": (ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_size_t]),
    "ptr_resume": (ctypes.c_int, [_P]),
    "ptr_position": (ctypes.c_size_t, [_P]),
    "ptr_line": (ctypes.c_int64, [_P]),
    "ptr_rows": (_P, [_P, _SIZE]),
    "ptr_rows_written": (None, [_P]),
    "ptr_error": (ctypes.c_int, [_P, ctypes.POINTER(ctypes.c_int64), ctypes.POINTER(_P), _SIZE]),
    "ptr_finish": (ctypes.c_int, [_P, ctypes.c_int64]),
    "ptr_totals": (None, [_P, ctypes.POINTER(ctypes.c_int64)]),
    "ptr_numbers": (_P, [_P, ctypes.c_int]),
    "ptr_states": (_P, [_P]),
    "ptr_processed_series": (_P, [_P, _SIZE]),
    "ptr_queue_series": (_P, [_P, _SIZE]),
    "ptr_batches": (_P, [_P]),
    "ptr_counts": (_P, [_P]),
    "ptr_waiting": (ctypes.c_int64, [_P, ctypes.c_int64, ctypes.POINTER(_P)]),
}

_loaded: dict[str, Optional[ctypes.CDLL]] = {}


def library() -> Optional[ctypes.CDLL]:
    """The compiled engine, or None where the Python engine is to run."""
    choice = os.environ.get(ENVIRONMENT, "")
    if choice not in _loaded:
        _loaded[choice] = _load(choice)
    return _loaded[choice]


def engine() -> str:
    """The engine that reads traces here and now: "compiled" or "python"."""
    return "python" if library() is None else "compiled"


def _load(choice: str) -> Optional[ctypes.CDLL]:
    if choice == PYTHON:
        return None
    if choice:
        path = Path(choice)
    else:
        # Installed beside the modules, or in the source tree's own build (make's build/).
        here = Path(__file__).resolve().parent
        places = [here / LIBRARY, here.parents[2] / "build" / "lib" / LIBRARY]
        found = [place for place in places if place.is_file()]
        if not found:
            return None
        path = found[0]
    try:
        lib = ctypes.CDLL(str(path))
        for name, (result, arguments) in _SIGNATURES.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments
    except (OSError, AttributeError) as error:
        # One the user named must be there; one merely found beside the modules (a build
        # for another machine, say) leaves the Python engine to run.
        if choice:
            raise ToolError(f"{ENVIRONMENT}={choice}: cannot load the compiled trace reader: "
                            f"{error}")
        return None
    return lib


@dataclass
class TraceInfo:
    """What a TraceReader tells of the trace besides its events, and the throughput
    batches when they were asked for."""
    header: Header
    count: Optional[int]
    lines: int
    batches: Optional[ThroughputBatches] = None


def read_statistics(stream: BinaryIO, keep_series: bool = False, warmup: int = 0,
                    batch_means: Optional[int] = None,
                    events: Optional[str] = None,
                    write_events: Optional[Callable[[str], object]] = None
                    ) -> tuple[RunStatistics, TraceInfo]:
    """The statistics of the trace in a binary stream (a pipe will do: it is read once, in
    blocks), with on request the throughput in batch_means batches after the warm-up and
    the events CSV written to the file events ("-": standard output), or handed in pieces
    to write_events."""
    from .steady_state import ThroughputBatches
    reader = TraceReader(stream)
    statistics = RunStatistics(reader.header, keep_series=keep_series, warmup=warmup)
    batches = None
    if batch_means is not None:
        batches = ThroughputBatches(batch_means, warmup, reader.header.stop_time)
    lib = library()

    def read(write: Optional[Callable[[str], object]]) -> None:
        if lib is None:
            _python_read(reader, statistics, batches, write)
        else:
            _compiled_read(lib, stream, reader, statistics, batches, write)
    if events:
        with output_file(events) as output:
            read(output.write)
    else:
        read(write_events)
    return statistics, TraceInfo(reader.header, reader.count, reader.lines, batches)


def _python_read(reader: TraceReader, statistics: RunStatistics,
                 batches: Optional[ThroughputBatches],
                 write: Optional[Callable[[str], object]]) -> None:
    adders: list[Callable[..., None]] = [statistics.add]
    writer = None
    if write is not None:
        writer = EventWriter(_Writable(write), statistics)
        adders.append(writer.add)
    if batches is not None:
        adders.append(batches.add)
    if len(adders) == 1:
        statistics.read(reader.events())
    else:
        def add_all(*event: int) -> None:
            for add in adders:
                add(*event)
        event: tuple[int, ...] = (0,)
        try:
            for event in reader.events():
                add_all(*event)
        except OverflowError:
            raise too_big(event[0])
    if writer is not None:
        writer.flush()
    # Inside the events file's block, so that a count the trace contradicts leaves no file.
    statistics.finish(reader.count)


class _Writable:
    """A stream made of its write function, for EventWriter."""

    def __init__(self, write: Callable[[str], object]) -> None:
        self.write = write


class _Remainder:
    """The rest of a block and then the stream, read by lines as the stream itself is."""

    def __init__(self, rest: bytes, stream: BinaryIO) -> None:
        self._rest = rest
        self._at = 0
        self._stream = stream

    def readline(self, limit: int = LINE_LIMIT) -> bytes:
        rest = self._rest
        if self._at >= len(rest):
            return self._stream.readline(limit)
        end = rest.find(b"\n", self._at, self._at + limit)
        end = min(len(rest), self._at + limit) if end < 0 else end + 1
        piece = rest[self._at:end]
        self._at = end
        if len(piece) < limit and not piece.endswith(b"\n") and self._at >= len(rest):
            piece += self._stream.readline(limit - len(piece))
        return piece


def _options(reader: TraceReader, warmup: int = 0) -> _Options:
    header = reader.header
    return _Options(nodes=header.nodes, stop_time=header.stop_time, warmup=warmup,
                    first_line=reader.lines_read)


def _run(lib: ctypes.CDLL, handle: int, stream: BinaryIO, reader: TraceReader, nodes: int,
         write: Optional[Callable[[str], object]]) -> None:
    """Hands the stream to the library block by block up to "Simulation stopped", then
    reads plexa's count as the Python engine does."""
    size = ctypes.c_size_t()
    while True:
        data = stream.read(BLOCK)
        status = lib.ptr_read(handle, data, len(data))
        while status == ROWS:
            _write_rows(lib, handle, write, size)
            status = lib.ptr_resume(handle)
        if status == STOPPED:
            remainder = _Remainder(data[lib.ptr_position(handle):], stream)
            reader.continue_from(iter(lambda: remainder.readline(LINE_LIMIT), b""),
                                 lib.ptr_line(handle))
            reader.read_count()
            return
        if status == ERROR:
            raise _error(lib, handle, nodes, lib.ptr_line(handle))


def _write_rows(lib: ctypes.CDLL, handle: int, write: Optional[Callable[[str], object]],
                size: ctypes.c_size_t) -> None:
    rows = lib.ptr_rows(handle, ctypes.byref(size))
    if write is not None:
        write(ctypes.string_at(rows, size.value).decode("ascii"))
    lib.ptr_rows_written(handle)


def _compiled_read(lib: ctypes.CDLL, stream: BinaryIO, reader: TraceReader,
                   statistics: RunStatistics, batches: Optional[ThroughputBatches],
                   write: Optional[Callable[[str], object]]) -> None:
    s = statistics
    options = _options(reader, s.warmup)
    options.check = 1
    options.keep_series = int(s.keep_series)
    options.events = int(write is not None)
    if batches is not None:
        options.batch_count, options.batch_first = batches.k, batches.first
        options.batch_length = batches.length
    handle = lib.ptr_new(ctypes.byref(options))
    if not handle:
        raise MemoryError
    try:
        if write is not None:
            write(",".join(EVENT_COLUMNS) + "\n")
        _run(lib, handle, stream, reader, s.nodes, write)
        if write is not None:
            _write_rows(lib, handle, write, ctypes.c_size_t())
        totals = (ctypes.c_int64 * _TOTALS)()
        lib.ptr_totals(handle, totals)
        count = reader.count
        if count is None or not INT64_MIN <= count <= INT64_MAX:
            raise count_differs(count, totals[8])
        if lib.ptr_finish(handle, count) == ERROR:
            raise _error(lib, handle, s.nodes, 0)
        _export(lib, handle, s, batches)
    finally:
        lib.ptr_free(handle)


def _export(lib: ctypes.CDLL, handle: int, s: RunStatistics,
            batches: Optional[ThroughputBatches]) -> None:
    """The library's results into the RunStatistics, in the same types as the Python
    engine's."""
    totals = (ctypes.c_int64 * _TOTALS)()
    lib.ptr_totals(handle, totals)
    s.event_counts = list(totals[0:8])
    (s.total_processed, s.sent, s.arrived, s.waits_ended, s.known) = totals[8:13]
    length = totals[13]
    s.last_time = totals[15] if totals[14] else None
    s.measuring = bool(totals[16])
    numbers = [array("q", ctypes.string_at(lib.ptr_numbers(handle, index), 8 * length))
               for index in range(len(NODE_NUMBERS))]
    (s.processed, s.busy, s.started, s.queued, s.wait_total, s.wait_longest, s.queue_length,
     s.queue_longest, s.queue_area, s.queue_changed, s.began, s.until) = numbers
    s.state = bytearray(ctypes.string_at(lib.ptr_states(handle), length))
    s.joined = {}
    times = _P()
    for node in range(1, s.known + 1):
        waiting = lib.ptr_waiting(handle, node, ctypes.byref(times))
        if waiting >= 0:
            s.joined[node] = deque(array("q", ctypes.string_at(times, 8 * waiting))
                                   if waiting else ())
    size = ctypes.c_size_t()
    if s.keep_series:
        series = lib.ptr_processed_series(handle, ctypes.byref(size))
        s.processed_series = array("q", ctypes.string_at(series, 8 * size.value))
        cells = lib.ptr_queue_series(handle, ctypes.byref(size))
        s.queue_series = array("d", ctypes.string_at(cells, 8 * size.value))
    if batches is not None:
        batches.counts = list(array("q", ctypes.string_at(lib.ptr_batches(handle),
                                                          8 * batches.k)))


def processed_counts(reader: TraceReader, stream: BinaryIO, width: int,
                     whole: int) -> list[int]:
    """The messages processed in each interval [i * width, (i + 1) * width) for i below
    whole, read to the end of the trace (the first pass of --warmup auto)."""
    lib = library()
    if lib is None:
        counts = [0] * whole
        end = whole * width
        for event in reader.events():
            time = event.time
            if event.kind == PROCESSED and 0 <= time < end:
                counts[time // width] += 1
        return counts
    options = _options(reader)
    options.series_width, options.series_whole = width, whole
    handle = lib.ptr_new(ctypes.byref(options))
    if not handle:
        raise MemoryError
    try:
        _run(lib, handle, stream, reader, reader.header.nodes, None)
        if not whole:
            return []
        return list(array("q", ctypes.string_at(lib.ptr_counts(handle), 8 * whole)))
    finally:
        lib.ptr_free(handle)


def _error(lib: ctypes.CDLL, handle: int, nodes: int, line: int) -> Exception:
    """The library's error, worded by the functions the Python engine raises."""
    values = (ctypes.c_int64 * 4)()
    raw_at = _P()
    size = ctypes.c_size_t()
    code = lib.ptr_error(handle, values, ctypes.byref(raw_at), ctypes.byref(size))
    a, b, c, d = values
    raw = ctypes.string_at(raw_at, size.value) if size.value else b""
    if code == _BAD_LINE:
        return bad_line(raw, line)
    if code == _OTHER_LINE:
        return other_line(raw, line, bool(a))
    if code == _BEFORE_START:
        return before_start(line)
    if code == _TOO_BIG:
        return too_big(line)
    if code == _NO_COUNT:
        return no_count(a)
    if code == _NODE_OUTSIDE:
        return node_outside(a, nodes, line)
    if code == _NODE_ORDER:
        return node_order(a, b, line)
    if code == _NEGATIVE_TIME:
        return negative_time(a, line)
    if code == _TIME_BACK:
        return time_back(a, b, line)
    if code == _INCONSISTENT:
        return inconsistent(a, b, c, line)
    if code == _ENDS_BEFORE:
        return ends_before(a, b, line)
    if code == _NOT_ITS_END:
        return not_its_end(a, b, c, line)
    if code == _SENT_OUTSIDE:
        return sent_outside(a, nodes, line)
    if code == _ARRIVAL:
        return arrival(a, b, c, d, line)
    if code == _COUNT:
        return count_differs(a, b)
    if code == _LEFT_IN:
        return left_in(a, b)
    if code == _NO_MEMORY:
        return MemoryError()
    return TraceError(f"the compiled trace reader failed with code {code}", line)
