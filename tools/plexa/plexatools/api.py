# SPDX-License-Identifier: MIT
"""plexatools from Python: a traced run read into tables, and a sweep run into its rows.

The tables hold the values the command-line tools write, to the same decimals: they are
made by the same code (stats_tables, sweep_tables) and read back, so that a notebook and
plexa-stats --nodes never disagree. They are pandas DataFrames when pandas can be imported,
and lists of named tuples otherwise; the `pandas` parameter of each function chooses.

The charts are the commands' own, as matplotlib Figures made without pyplot: the user's
backend is left as it is, and Jupyter's inline backend displays one that ends a cell.
"""
from __future__ import annotations

import csv
import io
import os
from pathlib import Path
from typing import (IO, TYPE_CHECKING, Any, BinaryIO, Callable, Dict, Iterable, List,
                    NamedTuple, Optional, Tuple, Type, Union)

from . import stats_charts, sweep_chart
from .charts import DEFAULT_SIZE
from .node_statistics import RunStatistics
from .plexa_output import Header
from .provenance import Provenance
from .reading import TraceInfo, read_statistics
from .stats_tables import write_nodes
from .steady_state import WarmupChoice, choose_warmup
from .sweep_grid import DEFAULT_SEEDS, DEFAULTS, KEYS, Grid, parse_values, seed_range
from .sweep_runs import Runner, RunsOne, find_plexa, run_all
from .sweep_tables import PointSummary, RunsWriter, Tally, write_summary
from .sweep_traced import TracedRunner
from .trace import EVENT_NAMES

if TYPE_CHECKING:
    from matplotlib.figure import Figure  # type: ignore[import]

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


class TracedRunRow(NamedTuple):
    """One traced plexa run of run_sweep(responses=True), as a row of plexa-sweep
    --responses --runs: RunRow's columns, then the run's responses (responses.py says how
    each is measured), each None when the run failed, or when the run has no such figure
    (a window of no length, no wait that ended)."""
    n: int
    s: int
    p: int
    seed: int
    messages: Optional[int]
    status: Optional[int]
    error: str
    seconds: float
    throughput: Optional[float]
    mean_utilisation: Optional[float]
    mean_wait: Optional[float]
    time_mean_queue_per_node: Optional[float]
    longest_queue: Optional[int]


class TracedSummaryRow(NamedTuple):
    """One grid point of run_sweep(responses=True), as a row of plexa-sweep --responses
    --summary: SummaryRow's columns, then for each response the successful runs that have
    it, their mean, standard deviation and interval at the level `confidence`; None where
    too few runs have it."""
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
    throughput_runs: int
    throughput_mean: Optional[float]
    throughput_sd: Optional[float]
    throughput_half_width: Optional[float]
    throughput_ci_low: Optional[float]
    throughput_ci_high: Optional[float]
    mean_utilisation_runs: int
    mean_utilisation_mean: Optional[float]
    mean_utilisation_sd: Optional[float]
    mean_utilisation_half_width: Optional[float]
    mean_utilisation_ci_low: Optional[float]
    mean_utilisation_ci_high: Optional[float]
    mean_wait_runs: int
    mean_wait_mean: Optional[float]
    mean_wait_sd: Optional[float]
    mean_wait_half_width: Optional[float]
    mean_wait_ci_low: Optional[float]
    mean_wait_ci_high: Optional[float]
    time_mean_queue_per_node_runs: int
    time_mean_queue_per_node_mean: Optional[float]
    time_mean_queue_per_node_sd: Optional[float]
    time_mean_queue_per_node_half_width: Optional[float]
    time_mean_queue_per_node_ci_low: Optional[float]
    time_mean_queue_per_node_ci_high: Optional[float]
    longest_queue_runs: int
    longest_queue_mean: Optional[float]
    longest_queue_sd: Optional[float]
    longest_queue_half_width: Optional[float]
    longest_queue_ci_low: Optional[float]
    longest_queue_ci_high: Optional[float]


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
_FLOAT: Tuple[Callable[[str], Any], str] = (float, "float64")
_RUN_TYPES = (_INT, _INT, _INT, _INT, _OPTIONAL_INT, _OPTIONAL_INT, _TEXT, _FLOAT)
_SUMMARY_TYPES = ((_INT,) * 5 + (_OPTIONAL_FLOAT,) * 5 + (_OPTIONAL_INT,) * 2 + (_FLOAT,))
_COLUMN_TYPES: Dict[type, Tuple[Tuple[Callable[[str], Any], str], ...]] = {
    EventRow: (_INT, _OPTIONAL_INT, _TEXT, _OPTIONAL_INT, _OPTIONAL_INT, _OPTIONAL_INT),
    NodeRow: (_INT, _INT, _INT, _OPTIONAL_FLOAT, _INT, _OPTIONAL_FLOAT, _INT, _INT,
              _OPTIONAL_FLOAT, _OPTIONAL_INT, _INT),
    RunRow: _RUN_TYPES,
    SummaryRow: _SUMMARY_TYPES,
    TracedRunRow: _RUN_TYPES + (_OPTIONAL_FLOAT,) * 4 + (_OPTIONAL_INT,),
    TracedSummaryRow: _SUMMARY_TYPES + ((_INT,) + (_OPTIONAL_FLOAT,) * 5) * 5,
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
        # round_trip: pandas' faster parser can miss a float's last digit, and a run's
        # responses carry every digit.
        return pandas.read_csv(io.StringIO(text), keep_default_na=False, na_values=missing,
                               float_precision="round_trip",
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
    statistics: the RunStatistics the figures come from; with the series of the charts
      when read with charts=True.
    warmup_choice: with warmup="auto", MSER-5's WarmupChoice (the series it cut, the cut,
      or why it chose none), which warmup_figure draws; else None.
    """

    def __init__(self, reader: TraceInfo, statistics: RunStatistics, nodes: Table,
                 events: Optional[Table], warmup_choice: Optional[WarmupChoice] = None,
                 source: str = "") -> None:
        # The per-node arrays are attributes RunStatistics sets by name.
        s: Any = statistics
        self.nodes = nodes
        self.events = events
        self.statistics = s
        self.warmup_choice = warmup_choice
        # How the run was read, as the charts' captions say it.
        self._source = source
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
               pandas: Optional[bool] = None, charts: bool = False) -> TracedRun:
    """Reads the trace of a plexa run (the output of plexa -t) into a TracedRun.

    source: a path, or a binary stream open for reading (sys.stdin.buffer, open(..., "rb")).
    warmup: leave the run's first `warmup` time units out of the statistics, as
      plexa-stats --warmup does; "auto" lets MSER-5 choose, reading the trace twice (a path,
      or a stream that can seek).
    events: False leaves the events table out (None), for a long trace whose per-node
      figures are all that is wanted: the events table holds a row for every line.
    pandas: True for DataFrames, False for lists of named tuples, None (the default) for
      DataFrames when pandas can be imported.
    charts: True keeps the series the charts are drawn from (queue_length_figure,
      utilisation_figure, messages_figure), at a cost in memory bounded by the charts'
      cells whatever the trace's length: at most node_statistics.CHART_CELLS numbers
      (32 MB) for the queues of all nodes, and 500 counts for the messages.
    Raises TraceError for input that is not a whole, consistent plexa trace, ValueError for
    a warm-up that cannot be used, OSError when the file cannot be read.
    """
    as_frame = _use_pandas(pandas)
    if warmup != AUTO and (not isinstance(warmup, int) or isinstance(warmup, bool)
                           or warmup < 0):
        raise ValueError(f"warmup={warmup!r}: a number of time units, 0 or more, or \"auto\"")
    call = _call_text("read_trace", [source if isinstance(source, (str, os.PathLike))
                                     else _Shown("<stream>")], warmup=(warmup, 0))
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as stream:
            return _read(stream, warmup, events, as_frame, charts, call)
    if isinstance(source, io.TextIOBase):
        raise TypeError("read_trace reads a binary stream: open the trace with \"rb\", or "
                        "pass sys.stdin.buffer")
    return _read(source, warmup, events, as_frame, charts, call)


def _read(stream: BinaryIO, warmup: Union[int, str], events: bool, as_frame: bool,
          charts: bool, call: str) -> TracedRun:
    choice = None
    if warmup == AUTO:
        if not stream.seekable():
            raise ValueError("warmup=\"auto\" reads the trace twice, and this stream cannot "
                             "be read again: pass a path or a file that can seek")
        start = stream.tell()
        choice = choose_warmup(stream)
        warmup = choice.time
        stream.seek(start)
    assert isinstance(warmup, int)
    rows = io.StringIO() if events else None
    statistics, reader = read_statistics(stream, keep_series=charts, warmup=warmup,
                                         write_events=None if rows is None else rows.write)
    event_text = None if rows is None else rows.getvalue()
    node_text = io.StringIO()
    write_nodes(node_text, statistics)
    return TracedRun(reader, statistics, _table(node_text.getvalue(), NodeRow, as_frame),
                     None if event_text is None else _table(event_text, EventRow, as_frame),
                     choice, call)


class _Shown:
    """A value a call's text shows as it is, not as its repr."""

    def __init__(self, text: str) -> None:
        self.text = text

    def __repr__(self) -> str:
        return self.text


def _call_text(function: str, arguments: Iterable[Any], **given: Tuple[Any, Any]) -> str:
    """A call of the interface as a caption shows what made a chart: the arguments, and
    each keyword (value, default) whose value is not its default."""
    shown = [repr(os.fspath(value)) if isinstance(value, os.PathLike) else repr(value)
             for value in arguments]
    shown += [f"{name}={value!r}" for name, (value, default) in given.items()
              if value != default]
    return f"plexatools.{function}({', '.join(shown)})"


class Sweep:
    """The results of run_sweep.

    runs: a row a plexa run (RunRow's columns, TracedRunRow's with responses=True), in
      grid order: -n, -s, -p, each in the order given, the seeds innermost.
    summary: a row a grid point (SummaryRow's columns, TracedSummaryRow's with
      responses=True), in grid order, the intervals at the level asked for.
    failed: how many runs failed (their rows say why); total: how many there were.
    plexa: the plexa that was run.
    responses: whether the runs were traced and their responses measured; warmup: the
      start of the responses' window.
    """

    def __init__(self, runs: Table, summary: Table, failed: int, total: int,
                 plexa: str, *, grid: Grid, summaries: List[PointSummary], level: float,
                 responses: bool = False, warmup: int = 0, call: str = "") -> None:
        self.runs = runs
        self.summary = summary
        self.failed = failed
        self.total = total
        self.plexa = plexa
        self.responses = responses
        self.warmup = warmup
        # What sweep_figure draws from, and the call its caption names.
        self._grid = grid
        self._summaries = summaries
        self._level = level
        self._call = call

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
              pandas: Optional[bool] = None, responses: bool = False,
              warmup: int = 0) -> Sweep:
    """Runs plexa for every combination of n, s and p and every seed, as plexa-sweep does,
    and returns a Sweep with the rows of --runs and --summary.

    n, s, p: plexa's -n, -s and -p: an integer, a sequence of integers, or a list as
      plexa-sweep takes it ("100,500" or "100:1000:100"); None keeps plexa's default.
    seeds: a number of seeds (0, 1, ... K-1) or the seeds themselves.
    plexa: the plexa to run, a path or a name on PATH; by default the source tree's build
      when this package is run from the tree, else the plexa on PATH.
    jobs: how many plexa processes run at once (default: the CPUs this process may use).
    timeout: seconds after which a run is killed and counts as failed (default: no limit).
    level: the confidence level of the summary's intervals.
    pandas: as for read_trace.
    responses: True runs plexa traced and reads each trace as it comes, as plexa-sweep
      --responses does: the rows are then TracedRunRow and TracedSummaryRow, with each
      run's throughput, mean utilisation, mean wait, time-weighted mean queue per node and
      longest queue, and their summaries.
    warmup: with responses, measure them from time `warmup` to the stop time, as
      plexa-sweep --warmup does; it must end before every grid point's stop time.
    A failed run does not raise: its row says why, and Sweep.failed counts it. Raises
    GridError (a ValueError) for values plexa would not run, ValueError for jobs, timeout,
    level or warmup out of range (or a warmup without responses), ToolError when plexa
    cannot be found.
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
    if isinstance(seeds, int):
        # A count is checked before its seeds are made: 10**10 of them would not fit.
        seed_list = seed_range(seeds, 0) if seeds > 0 else []
    else:
        seed_list = [int(seed) for seed in seeds]
    if not seed_list:
        raise ValueError("seeds: at least one seed")
    grid = Grid({key: values for key, values in lists.items() if values is not None},
                seed_list)
    _check_warmup(warmup, responses, grid)
    # Beside the package lies the tree's tools/plexa, from which find_plexa knows the build.
    program = find_plexa(plexa, Path(__file__).resolve().parent.parent)
    runs_text = io.StringIO()
    writer = RunsWriter(runs_text, responses)
    tally = Tally(grid)
    runner: RunsOne
    if responses:
        runner = TracedRunner(program, timeout, warmup)
    else:
        runner = Runner(program, timeout)
    for result in run_all(grid.runs(), runner, jobs):
        writer.add(result)
        tally.add(result)
    summaries = tally.summaries(level, responses)
    summary_text = io.StringIO()
    write_summary(summary_text, summaries, None, responses)
    call = _call_text("run_sweep", [], **{key: (grid.lists[key], [DEFAULTS[key]])
                                          for key in KEYS},
                      seeds=(seed_list, list(range(DEFAULT_SEEDS))), level=(level, 0.95),
                      responses=(responses, False), warmup=(warmup, 0))
    run_row, summary_row = ((TracedRunRow, TracedSummaryRow) if responses
                            else (RunRow, SummaryRow))
    return Sweep(_table(runs_text.getvalue(), run_row, as_frame),
                 _table(summary_text.getvalue(), summary_row, as_frame), tally.failed,
                 tally.runs, program, grid=grid, summaries=summaries, level=level,
                 responses=responses, warmup=warmup, call=call)


def _check_warmup(warmup: int, responses: bool, grid: Grid) -> None:
    """Refuses a warm-up as plexa-sweep refuses its --warmup."""
    if not isinstance(warmup, int) or isinstance(warmup, bool):
        raise ValueError(f"warmup={warmup!r}: a number of time units, 0 or more")
    if not warmup:
        return
    if not responses:
        raise ValueError(f"warmup={warmup}: the warm-up applies to the responses, and "
                         f"responses=True is not given")
    if warmup < 0:
        raise ValueError(f"warmup={warmup}: a warm-up cannot be negative")
    stop = min(point.s for point in grid.points)
    if warmup >= stop:
        raise ValueError(f"warmup={warmup}: the warm-up must end before every grid point's "
                         f"stop time, and s={stop} does not leave it")



def _charts_available() -> None:
    """Says, as an ImportError, what to install when matplotlib is missing."""
    from .charts import ChartsUnavailable, available
    try:
        available()
    except ChartsUnavailable as error:
        raise ImportError(str(error)) from None


def _size(size: Tuple[int, int]) -> Tuple[int, int]:
    if (not isinstance(size, (tuple, list)) or len(size) != 2
            or not all(isinstance(each, int) and not isinstance(each, bool) for each in size)):
        raise ValueError(f"size={size!r}: a figure's size is (width, height) in pixels")
    from .charts import parse_size
    return parse_size(f"{size[0]}x{size[1]}")


def _series(run: TracedRun, function: str) -> Any:
    """The statistics of a run read with charts=True, the error of one read without."""
    if not run.statistics.keep_series:
        raise ValueError(f"{function} draws the series that read_trace keeps with "
                         f"charts=True, and this run was read without it: "
                         f"read_trace(..., charts=True)")
    _charts_available()
    return run.statistics


def _run_provenance(run: TracedRun) -> Provenance:
    """The caption's facts of a traced run: a trace names no plexa, so none is named."""
    record = Provenance("plexatools", None, [run.header.seed], None, run.warmup, argv=[])
    record.command = run._source
    record.warmup_method = ("MSER-5" if run.warmup_choice is not None
                            else "given" if run.warmup else None)
    return record


def queue_length_figure(run: TracedRun, size: Tuple[int, int] = DEFAULT_SIZE, top: int = 5,
                        log_x: bool = False, log_y: bool = False) -> Figure:
    """plexa-stats' queue_length.png as a matplotlib Figure: the work-queue length of the
    `top` busiest nodes over the whole run, the warm-up shaded. size is in pixels; log_x
    and log_y put the axes on logarithmic scales. Needs a run read with charts=True
    (ValueError without)."""
    statistics = _series(run, "queue_length_figure")
    if not isinstance(top, int) or isinstance(top, bool) or top < 1:
        raise ValueError(f"top={top!r}: at least one node")
    return stats_charts.queue_length_figure(statistics, _size(size), top,
                                            _run_provenance(run), log_x, log_y)


def utilisation_figure(run: TracedRun, size: Tuple[int, int] = DEFAULT_SIZE,
                       log_x: bool = False, log_y: bool = False) -> Figure:
    """plexa-stats' utilisation.png as a matplotlib Figure: each node's utilisation over
    the window after the warm-up, and their mean. Needs a run read with charts=True."""
    statistics = _series(run, "utilisation_figure")
    return stats_charts.utilisation_figure(statistics, _size(size), _run_provenance(run),
                                           log_x, log_y)


def messages_figure(run: TracedRun, size: Tuple[int, int] = DEFAULT_SIZE,
                    log_x: bool = False, log_y: bool = False) -> Figure:
    """plexa-stats' messages.png as a matplotlib Figure: the messages processed a time unit
    in each interval of the whole run, and their mean after the warm-up. Needs a run read
    with charts=True."""
    statistics = _series(run, "messages_figure")
    return stats_charts.messages_figure(statistics, _size(size), _run_provenance(run),
                                        log_x, log_y)


def warmup_figure(run: TracedRun, size: Tuple[int, int] = DEFAULT_SIZE,
                  log_x: bool = False, log_y: bool = False) -> Figure:
    """plexa-stats' warmup.png as a matplotlib Figure: the series MSER-5 chose the warm-up
    from, its moving average and the cut. Needs a run read with warmup="auto" (ValueError
    for another), whose series is MSER-5's own: charts=True is not needed."""
    if run.warmup_choice is None:
        raise ValueError(f"warmup_figure draws the warm-up MSER-5 chose, and this run was "
                         f"read with warmup={run.warmup}: read_trace(..., warmup=\"auto\")")
    _charts_available()
    return stats_charts.warmup_figure(run.statistics, _size(size), run.warmup_choice,
                                      _run_provenance(run), log_x, log_y)


def sweep_figure(sweep: Sweep, along: Optional[str] = None,
                 size: Tuple[int, int] = DEFAULT_SIZE, log_x: bool = False,
                 log_y: bool = False) -> Figure:
    """plexa-sweep --chart as a matplotlib Figure: each grid point's mean count (the
    throughput, when along is "s") against the key `along` ("n", "s" or "p"; by default
    the first that varies), with its interval as an error bar, a line for each combination
    of the other varying keys. The caption names the plexa and its version."""
    if along is not None and along not in KEYS:
        raise ValueError(f"along={along!r}: one of \"n\", \"s\", \"p\", or None")
    _charts_available()
    grid = sweep._grid
    record = Provenance("plexatools", sweep.plexa, grid.seeds, sweep._level, sweep.warmup,
                        argv=[])
    record.command = sweep._call
    return sweep_chart.sweep_figure(_size(size), grid, sweep._summaries,
                                    sweep_chart.x_key(grid, along), sweep._level, record,
                                    log_x, log_y)
