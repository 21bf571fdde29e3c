# SPDX-License-Identifier: MIT
"""plexatools from Python: a traced run read into tables, and a sweep run into its rows.

The tables hold the values the command-line tools write, to the same decimals: they are
made by the same code (stats_tables, sweep_tables) and read back, so that a notebook and
plexa-stats --nodes never disagree. They are pandas DataFrames when pandas can be imported,
and lists of named tuples otherwise; the `pandas` parameter of each function chooses.
"""
from __future__ import annotations

import csv
import io
import os
from pathlib import Path
from typing import (IO, Any, BinaryIO, Callable, Dict, Iterable, List, NamedTuple, Optional,
                    Tuple, Type, Union)

from .node_statistics import RunStatistics
from .plexa_output import Header
from .reading import TraceInfo, read_statistics
from .stats_tables import write_nodes
from .steady_state import choose_warmup
from .sweep_grid import DEFAULT_SEEDS, KEYS, Grid, parse_values
from .sweep_runs import Runner, find_plexa, run_all
from .sweep_tables import RunsWriter, Tally, write_summary
from .trace import EVENT_NAMES

AUTO = "auto"

Source = Union[str, "os.PathLike[str]", BinaryIO]
Values = Union[int, str, Iterable[int], None]
Table = Any  # a pandas DataFrame, or a list of the row type's named tuples


class EventRow(NamedTuple):
    """One event, as a row of plexa-stats --events: destination is set for a send; until
    is the end of a processing or a sent message's arrival; queue is the node's work queue
    after the event. node and queue are None on the start and stop rows of the whole run."""
    time: int
    node: Optional[int]
    event: str
    destination: Optional[int]
    until: Optional[int]
    queue: Optional[int]


class NodeRow(NamedTuple):
    """One node, as a row of plexa-stats --nodes; a figure that needs a time span or a
    message is None without one (utilisation and mean_queue of a run of no length,
    mean_wait and longest_wait of a node where no processing began)."""
    node: int
    processed: int
    busy_time: int
    utilisation: Optional[float]
    longest_queue: int
    mean_queue: Optional[float]
    started: int
    queued: int
    mean_wait: Optional[float]
    longest_wait: Optional[int]
    waiting_at_end: int


class RunRow(NamedTuple):
    """One plexa run of a sweep, as a row of plexa-sweep --runs: messages is None and error
    says why when the run failed; status is None when plexa did not exit by itself."""
    n: int
    s: int
    p: int
    seed: int
    messages: Optional[int]
    status: Optional[int]
    error: str
    seconds: float


class SummaryRow(NamedTuple):
    """One grid point, as a row of plexa-sweep --summary: the mean count of its successful
    runs and its confidence interval at the level `confidence`; None where the point has
    too few successful runs."""
    n: int
    s: int
    p: int
    runs: int
    failed: int
    mean: Optional[float]
    sd: Optional[float]
    half_width: Optional[float]
    ci_low: Optional[float]
    ci_high: Optional[float]
    min: Optional[int]
    max: Optional[int]
    confidence: float


def _optional(kind: Callable[[str], Any]) -> Callable[[str], Any]:
    def convert(text: str) -> Any:
        return kind(text) if text else None
    return convert


# How each column's text is read back: the Python type of its values and, where the column
# can be empty, pandas' nullable type for it.
_INT: Tuple[Callable[[str], Any], str] = (int, "int64")
_OPTIONAL_INT: Tuple[Callable[[str], Any], str] = (_optional(int), "Int64")
_OPTIONAL_FLOAT: Tuple[Callable[[str], Any], str] = (_optional(float), "float64")
_TEXT: Tuple[Callable[[str], Any], str] = (str, "object")
_COLUMN_TYPES: Dict[type, Tuple[Tuple[Callable[[str], Any], str], ...]] = {
    EventRow: (_INT, _OPTIONAL_INT, _TEXT, _OPTIONAL_INT, _OPTIONAL_INT, _OPTIONAL_INT),
    NodeRow: (_INT, _INT, _INT, _OPTIONAL_FLOAT, _INT, _OPTIONAL_FLOAT, _INT, _INT,
              _OPTIONAL_FLOAT, _OPTIONAL_INT, _INT),
    RunRow: (_INT, _INT, _INT, _INT, _OPTIONAL_INT, _OPTIONAL_INT, _TEXT,
             (float, "float64")),
    SummaryRow: (_INT, _INT, _INT, _INT, _INT) + (_OPTIONAL_FLOAT,) * 5
    + (_OPTIONAL_INT,) * 2 + ((float, "float64"),),
}


def pandas_available() -> bool:
    """Whether the tables can be DataFrames: pandas can be imported."""
    try:
        import pandas  # type: ignore[import]  # noqa: F401
    except ImportError:
        return False
    return True


def _use_pandas(choice: Optional[bool]) -> bool:
    if choice is None:
        return pandas_available()
    if choice and not pandas_available():
        raise ImportError("pandas=True asks for DataFrames, and pandas cannot be imported "
                          "(apt-get install python3-pandas, or pip install pandas)")
    return bool(choice)


def _table(text: str, row: Type[Any], as_frame: bool) -> Table:
    """The CSV text a tool writes, with its columns checked against the row type's fields,
    as a DataFrame or as a list of rows."""
    header, _, _ = text.partition("\n")
    fields = tuple(row._fields)
    if tuple(header.split(",")) != fields:
        # The tables and the row types are to name the same columns; a column added to one
        # must not be dropped or misread by the other.
        raise RuntimeError(f"the CSV columns {header} are not those of {row.__name__}: "
                           f"{','.join(fields)}")
    types = _COLUMN_TYPES[row]
    if as_frame:
        import pandas  # type: ignore[import]
        # Only the columns that can be empty read "" as missing: an error text of a
        # successful run stays "".
        missing = {name: [""] for name, (_, kind) in zip(fields, types)
                   if kind in ("Int64", "float64")}
        return pandas.read_csv(io.StringIO(text), keep_default_na=False, na_values=missing,
                               dtype={name: kind for name, (_, kind) in zip(fields, types)})
    lines = csv.reader(io.StringIO(text))
    next(lines)
    converters = [convert for convert, _ in types]
    return [row(*(convert(value) for convert, value in zip(converters, values)))
            for values in lines]


class TracedRun:
    """A traced plexa run read by read_trace: its tables and its summary figures.

    nodes: a row a node (NodeRow's columns), every node of the header, in node order.
    events: a row an event (EventRow's columns), in the trace's order; None when
      read_trace was asked for no events.
    header: the run's parameters as plexa printed them (nodes, stop_time,
      max_processing_time, seed; arguments() gives plexa's command-line arguments).
    count: plexa's own count of the messages processed, the whole run.
    processed: the messages processed after the warm-up, within [warmup, stop time].
    warmup: the start of the statistics' window, in time units (chosen when "auto").
    window: the window's length, the stop time less the warm-up.
    throughput: processed / window, messages a time unit; None for a window of length 0.
    mean_utilisation: the nodes' mean utilisation over the window; None without a window.
    mean_wait: the mean wait in work queues of the messages whose processing began in the
      window (0 for those that found their node idle); None when none began.
    event_counts: {event name: how many}, over the whole run.
    processing_at_end, waiting_at_end, travelling: the messages processing, waiting in work
      queues and on their way when the run stopped.
    lines: the lines of the trace.
    statistics: the RunStatistics the figures come from.
    """

    def __init__(self, reader: TraceInfo, statistics: RunStatistics, nodes: Table,
                 events: Optional[Table]) -> None:
        # The per-node arrays are attributes RunStatistics sets by name.
        s: Any = statistics
        self.nodes = nodes
        self.events = events
        self.statistics = s
        self.header: Header = s.header
        # finish() has refused a trace without its count.
        assert reader.count is not None
        self.count: int = reader.count
        self.lines: int = reader.lines
        self.warmup: int = s.warmup
        self.window: int = s.window
        self.processed: int = sum(s.processed)
        self.throughput: Optional[float] = self.processed / s.window if s.window else None
        self.mean_utilisation: Optional[float] = (
            sum(s.utilisation(node) for node in range(1, s.known + 1)) / s.nodes
            if s.window and s.nodes else None)
        started = sum(s.started)
        self.mean_wait: Optional[float] = sum(s.wait_total) / started if started else None
        self.event_counts: Dict[str, int] = dict(zip(EVENT_NAMES, s.event_counts))
        self.processing_at_end: int = s.processing_at_end()
        self.waiting_at_end: int = s.waiting_at_end()
        self.travelling: int = s.sent - s.arrived

    def __repr__(self) -> str:
        return (f"<TracedRun plexa {self.header.arguments()}: {self.count} messages "
                f"processed, warm-up {self.warmup}>")


def read_trace(source: Source, warmup: Union[int, str] = 0, *, events: bool = True,
               pandas: Optional[bool] = None) -> TracedRun:
    """Reads the trace of a plexa run (the output of plexa -t) into a TracedRun.

    source: a path, or a binary stream open for reading (sys.stdin.buffer, open(..., "rb")).
    warmup: leave the run's first `warmup` time units out of the statistics, as
      plexa-stats --warmup does; "auto" lets MSER-5 choose, reading the trace twice (a path,
      or a stream that can seek).
    events: False leaves the events table out (None), for a long trace whose per-node
      figures are all that is wanted: the events table holds a row for every line.
    pandas: True for DataFrames, False for lists of named tuples, None (the default) for
      DataFrames when pandas can be imported.
    Raises TraceError for input that is not a whole, consistent plexa trace, ValueError for
    a warm-up that cannot be used, OSError when the file cannot be read.
    """
    as_frame = _use_pandas(pandas)
    if warmup != AUTO and (not isinstance(warmup, int) or isinstance(warmup, bool)
                           or warmup < 0):
        raise ValueError(f"warmup={warmup!r}: a number of time units, 0 or more, or \"auto\"")
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as stream:
            return _read(stream, warmup, events, as_frame)
    if isinstance(source, io.TextIOBase):
        raise TypeError("read_trace reads a binary stream: open the trace with \"rb\", or "
                        "pass sys.stdin.buffer")
    return _read(source, warmup, events, as_frame)


def _read(stream: BinaryIO, warmup: Union[int, str], events: bool,
          as_frame: bool) -> TracedRun:
    if warmup == AUTO:
        if not stream.seekable():
            raise ValueError("warmup=\"auto\" reads the trace twice, and this stream cannot "
                             "be read again: pass a path or a file that can seek")
        start = stream.tell()
        warmup = choose_warmup(stream).time
        stream.seek(start)
    assert isinstance(warmup, int)
    rows = io.StringIO() if events else None
    statistics, reader = read_statistics(stream, warmup=warmup,
                                         write_events=None if rows is None else rows.write)
    event_text = None if rows is None else rows.getvalue()
    node_text = io.StringIO()
    write_nodes(node_text, statistics)
    return TracedRun(reader, statistics, _table(node_text.getvalue(), NodeRow, as_frame),
                     None if event_text is None else _table(event_text, EventRow, as_frame))


class Sweep:
    """The results of run_sweep.

    runs: a row a plexa run (RunRow's columns), in grid order: -n, -s, -p, each in the
      order given, the seeds innermost.
    summary: a row a grid point (SummaryRow's columns), in grid order, the intervals at
      the level asked for.
    failed: how many runs failed (their rows say why); total: how many there were.
    plexa: the plexa that was run.
    """

    def __init__(self, runs: Table, summary: Table, failed: int, total: int,
                 plexa: str) -> None:
        self.runs = runs
        self.summary = summary
        self.failed = failed
        self.total = total
        self.plexa = plexa

    def __repr__(self) -> str:
        return f"<Sweep of {self.total} runs, {self.failed} failed>"


def _values(values: Values, key: str) -> Optional[List[int]]:
    if values is None:
        return None
    if isinstance(values, str):
        return parse_values(values, key)
    if isinstance(values, int):
        return [values]
    return [int(value) for value in values]


def run_sweep(n: Values = None, s: Values = None, p: Values = None,
              seeds: Union[int, Iterable[int]] = DEFAULT_SEEDS, *,
              plexa: Optional[str] = None, jobs: Optional[int] = None,
              timeout: Optional[float] = None, level: float = 0.95,
              pandas: Optional[bool] = None) -> Sweep:
    """Runs plexa (untraced) for every combination of n, s and p and every seed, as
    plexa-sweep does, and returns a Sweep with the rows of --runs and --summary.

    n, s, p: plexa's -n, -s and -p: an integer, a sequence of integers, or a list as
      plexa-sweep takes it ("100,500" or "100:1000:100"); None keeps plexa's default.
    seeds: a number of seeds (0, 1, ... K-1) or the seeds themselves.
    plexa: the plexa to run, a path or a name on PATH; by default the source tree's build
      when this package is run from the tree, else the plexa on PATH.
    jobs: how many plexa processes run at once (default: the CPUs this process may use).
    timeout: seconds after which a run is killed and counts as failed (default: no limit).
    level: the confidence level of the summary's intervals.
    pandas: as for read_trace.
    A failed run does not raise: its row says why, and Sweep.failed counts it. Raises
    GridError (a ValueError) for values plexa would not run, ValueError for jobs, timeout
    or level out of range, ToolError when plexa cannot be found.
    """
    as_frame = _use_pandas(pandas)
    from .sweep import default_jobs
    jobs = default_jobs() if jobs is None else jobs
    if jobs < 1:
        raise ValueError(f"jobs={jobs}: at least one run must be able to run")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"timeout={timeout}: a time limit is a number of seconds above 0")
    if not 0 < level < 1:
        raise ValueError(f"level={level}: a confidence level lies strictly between 0 and 1")
    lists = {key: _values(values, f"-{key}") for key, values in zip(KEYS, (n, s, p))}
    seed_list = list(range(seeds)) if isinstance(seeds, int) else [int(seed) for seed in seeds]
    if not seed_list:
        raise ValueError("seeds: at least one seed")
    grid = Grid({key: values for key, values in lists.items() if values is not None},
                seed_list)
    # Beside the package lies the tree's tools/plexa, from which find_plexa knows the build.
    program = find_plexa(plexa, Path(__file__).resolve().parent.parent)
    runs_text = io.StringIO()
    writer = RunsWriter(runs_text)
    tally = Tally(grid)
    for result in run_all(grid.runs(), Runner(program, timeout), jobs):
        writer.add(result)
        tally.add(result)
    summary_text = io.StringIO()
    write_summary(summary_text, tally.summaries(level))
    return Sweep(_table(runs_text.getvalue(), RunRow, as_frame),
                 _table(summary_text.getvalue(), SummaryRow, as_frame), tally.failed,
                 tally.runs, program)

