# SPDX-License-Identifier: MIT
"""plexa-sweep: plexa over a grid of arguments and seeds, in parallel, with the mean count
and its confidence interval at each grid point."""
from __future__ import annotations

import argparse
import functools
import json
import os
import re
import sys
from pathlib import Path
from typing import Any, Callable, Generator, Iterable, Optional, Sequence, TextIO

from . import charts
from .cli import FAILED, ToolError, add_version
from .output_files import check_output, output_file, same_outputs
from .plexa_output import WORD_MAX
from . import responses, sweep_traced
from .provenance import Provenance, sidecar
from .sweep_chart import COUNT
from .sweep_cluster import DEFAULT_BATCH
from .sweep_commands import DEFAULT_OUTPUTS
from .sweep_grid import (DEFAULT_SEEDS, KEYS, RUN_LIMIT, Grid, GridError, Run, parse_values,
                         seed_range)
from .sweep_paired import comparisons, paired_table, write_paired
from .sweep_precision import Precision, precise
from .sweep_runs import Result, Runner, find_plexa, run_all, run_plexa
from .confidence import Estimate
from .sweep_tables import PointSummary, RunsWriter, Tally, summary_table, write_summary

# What runs a round of runs: the Results, in any order, of the runs given.
Dispatch = Callable[[Iterable[Run]], Generator[Result, None, None]]

PROGRAM = "plexa-sweep"

# In the outputs' directory of --commands: the provenance of the command lines.
COMMANDS_PROVENANCE = "commands.json"

DESCRIPTION = """Runs plexa (untraced) for every combination of the values given to -n, -s
and -p and every seed, several runs at a time, and writes a CSV row for each run, a summary
of each grid point (the mean count of messages processed, its standard deviation and
confidence interval, the smallest and largest count) as a table on standard output and on
request as CSV, and on request a chart of the mean count against the swept argument. A LIST
is values separated by commas, each an integer or an inclusive range LOW:HIGH[:STEP]; a key
not given keeps plexa's default. A run that fails is reported and the others go on. On
request the grid points are compared with the first on their common seeds (--paired), and
seeds are added to each point until its interval is as narrow as asked (--precision). With
--responses each run is traced, and its throughput, utilisation, wait and queue figures are
summarised as the count is. The runs can be handed to a dask.distributed cluster
(--scheduler), or written as commands for a batch system (--commands) whose outputs are read
afterwards (--collect)."""

EPILOG = """exit status: 0 every run succeeded; 1 a run failed, or plexa or a file could not
be used; 2 a usage error (nothing was run); 130 interrupted."""

# --max-seeds when not given: this many times the seeds of the first round.
MAX_SEEDS_FACTOR = 10

# An option's value that starts with a minus sign, such as "-s -100:100:50", would look like
# an option to argparse; such values are joined to their option before parsing.
_LIST_OPTIONS = ("-n", "-s", "-p", "-r")
_NEGATIVE = re.compile(r"-\d")


def default_jobs() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog=PROGRAM, description=DESCRIPTION, epilog=EPILOG)
    add_version(p)
    grid = p.add_argument_group("the grid")
    grid.add_argument("-n", metavar="LIST", help="numbers of nodes (plexa's default: 500)")
    grid.add_argument("-s", metavar="LIST", help="stop times (plexa's default: 1000000)")
    grid.add_argument("-p", metavar="LIST",
                      help="maximum processing times (plexa's default: 1000)")
    grid.add_argument("--seeds", metavar="K", type=int,
                      help=f"run each grid point with K seeds, from --first-seed on "
                           f"(default {DEFAULT_SEEDS})")
    grid.add_argument("--first-seed", metavar="B", type=int,
                      help="the first of the --seeds seeds (default 0)")
    grid.add_argument("-r", metavar="LIST", help="the seeds as a list, in place of --seeds")
    grid.add_argument("--precision", metavar="R", type=float,
                      help="add seeds to each grid point, as many at a time as the first "
                           "round had, until its interval's half-width is at most R times its "
                           "mean or it has run --max-seeds")
    grid.add_argument("--max-seeds", metavar="M", type=int,
                      help=f"with --precision, the most seeds a grid point runs (default "
                           f"{MAX_SEEDS_FACTOR} times the first round's)")
    running = p.add_argument_group("running")
    running.add_argument("-j", "--jobs", metavar="N", type=int,
                         help=f"how many plexa processes run at once (default: the CPUs this "
                              f"process may use, {default_jobs()})")
    running.add_argument("--plexa", metavar="PATH",
                         help="the plexa to run (default: the plexa beside plexa-sweep, else "
                              "the one on PATH)")
    running.add_argument("--timeout", metavar="SECONDS", type=float,
                         help="a run that takes longer is killed and counts as failed "
                              "(default: no limit)")
    sweep_traced.add_options(running)
    running.add_argument("-q", "--quiet", action="store_true",
                         help="no progress bar (there is none either when standard error is "
                              "not a terminal)")
    output = p.add_argument_group("output")
    output.add_argument("--runs", metavar="FILE",
                        help="the CSV of every run, written as runs finish (default "
                             "runs.csv; - for standard output, which then has no table)")
    output.add_argument("--summary", metavar="FILE",
                        help="also write the summary of each grid point as CSV to FILE "
                             "(- for standard output, in place of the table)")
    output.add_argument("--confidence", metavar="LEVEL", type=float, default=0.95,
                        help="the confidence level of the intervals (default %(default)s)")
    output.add_argument("--paired", action="store_true",
                        help="compare each grid point with the first on the seeds both ran: "
                             "the paired difference, its interval and what pairing bought, "
                             "as a table and as CSV (--paired-out)")
    output.add_argument("--paired-out", metavar="FILE",
                        help="with --paired, the CSV of the comparisons (default "
                             "paired.csv; - for standard output, in place of the tables)")
    output.add_argument("--chart", metavar="FILE",
                        help="draw the mean count against the swept argument as a PNG file")
    output.add_argument("--chart-of", metavar="WHAT", choices=(COUNT,) + responses.NAMES,
                        default=COUNT,
                        help="what the chart draws: count (the default), or with --responses "
                             "one of " + ", ".join(responses.NAMES))
    output.add_argument("--x", metavar="KEY", choices=KEYS,
                        help="the chart's x axis: n, s or p (default: the first key with "
                             "several values)")
    output.add_argument("--size", metavar="WxH", default="%dx%d" % charts.DEFAULT_SIZE,
                        help="the chart's size in pixels (default %(default)s)")
    output.add_argument("--log-x", action="store_true",
                        help="the chart's x axis on a logarithmic scale")
    output.add_argument("--log-y", action="store_true",
                        help="the chart's y axis on a logarithmic scale")
    beyond = p.add_argument_group("beyond one machine")
    beyond.add_argument("--scheduler", metavar="ADDRESS",
                        help="hand the runs to the dask.distributed scheduler at ADDRESS "
                             "(such as tcp://host:8786), whose workers run --plexa (an "
                             "absolute path there) or the plexa on their own PATH")
    beyond.add_argument("--batch", metavar="RUNS", type=int,
                        help=f"with --scheduler, the runs a worker is handed at a time "
                             f"(default {DEFAULT_BATCH})")
    beyond.add_argument("--commands", metavar="FILE",
                        help="run nothing: write a shell command line for each run to FILE "
                             "(- for standard output), for a batch system to run")
    beyond.add_argument("--outputs", metavar="DIR",
                        help=f"with --commands, the directory the commands leave their "
                             f"outputs in (default {DEFAULT_OUTPUTS}; made now)")
    beyond.add_argument("--collect", metavar="DIR",
                        help="run nothing: read the outputs the commands of --commands left "
                             "in DIR, for the same grid, and write what a sweep writes")
    return p


def joined_negatives(argv: Iterable[str]) -> list[str]:
    argv = list(argv)
    joined = []
    while argv:
        argument = argv.pop(0)
        if argument in _LIST_OPTIONS and argv and _NEGATIVE.match(argv[0]):
            argument = f"{argument}={argv.pop(0)}"
        joined.append(argument)
    return joined


def grid_of(options: argparse.Namespace) -> Grid:
    """The Grid the options ask for; GridError when a value is not one plexa runs."""
    if options.r is not None and (options.seeds is not None or options.first_seed is not None):
        raise GridError("-r gives the seeds itself: it cannot be combined with --seeds or "
                        "--first-seed")
    if options.r is not None:
        seeds = parse_values(options.r, "-r")
    else:
        seeds = seed_range(DEFAULT_SEEDS if options.seeds is None else options.seeds,
                           options.first_seed or 0)
    lists = {key: parse_values(getattr(options, key), f"-{key}")
             for key in KEYS if getattr(options, key) is not None}
    return Grid(lists, seeds)


def checked_options(p: argparse.ArgumentParser, argv: Sequence[str]) -> argparse.Namespace:
    options = p.parse_args(joined_negatives(argv))
    try:
        options.grid = grid_of(options)
        options.size = charts.parse_size(options.size)
    except ValueError as error:
        p.error(str(error))
    check_elsewhere(p, options)
    if options.jobs is None:
        options.jobs = default_jobs()
    if options.runs is None:
        options.runs = "runs.csv"
    check_outside_outputs(p, options)
    if options.jobs < 1:
        p.error(f"--jobs {options.jobs}: at least one run must be able to run")
    if options.timeout is not None and not options.timeout > 0:
        p.error(f"--timeout {options.timeout:g}: a time limit is a number of seconds above 0")
    if not 0 < options.confidence < 1:
        p.error(f"--confidence {options.confidence:g}: a level lies strictly between 0 and 1, "
                f"such as 0.95")
    check_precision(p, options)
    if options.chart_of != COUNT and not options.responses:
        p.error(f"--chart-of {options.chart_of}: a response is measured with --responses, "
                f"which is not given")
    sweep_traced.check_options(p, options)
    if options.paired_out is not None and not options.paired:
        p.error("--paired-out names the CSV of --paired, which is not given")
    if options.paired:
        if len(options.grid.points) < 2:
            p.error("--paired compares grid points with the first: give at least two")
        if options.paired_out is None:
            options.paired_out = "paired.csv"
    to_stdout = [name for name, path in (("--runs", options.runs), ("--summary",
                 options.summary), ("--paired-out", options.paired_out)) if path == "-"]
    if len(to_stdout) > 1:
        p.error(f"only one of {', '.join(to_stdout[:-1])} and {to_stdout[-1]} can go to "
                f"standard output")
    csvs = (options.runs, options.summary, options.paired_out)
    if same_outputs(csvs + (options.chart,) + tuple(sidecar(path or "") for path in csvs)):
        p.error("--runs, --summary, --paired-out and --chart must name different files, "
                "none of them another's .json")
    return options


def check_elsewhere(p: argparse.ArgumentParser, options: argparse.Namespace) -> None:
    """Refuses the options that do not go with --scheduler, --commands or --collect, or
    with each other."""
    ways = [name for name, value in (("--scheduler", options.scheduler), ("--commands",
            options.commands), ("--collect", options.collect)) if value is not None]
    if len(ways) > 1:
        p.error(f"{ways[0]} and {ways[1]} are different ways of running the sweep: give "
                f"one")
    way = ways[0] if ways else None
    if options.batch is not None:
        if way != "--scheduler":
            p.error("--batch is the size of --scheduler's batches, which is not given")
        if options.batch < 1:
            p.error(f"--batch {options.batch}: a batch has at least one run")
    if options.outputs is not None and way != "--commands":
        p.error("--outputs names where the runs of --commands write, which is not given "
                "(--collect names the directory itself)")
    if way is None:
        return
    if options.jobs is not None:
        p.error(f"-j: with {way} how many runs run at once is for the "
                f"{'workers' if way == '--scheduler' else 'batch system'} to say")
    if way == "--scheduler":
        if options.plexa is not None and not os.path.isabs(options.plexa):
            p.error(f"--plexa {options.plexa}: with --scheduler, give the absolute path of "
                    f"plexa on the workers")
        return
    if options.responses:
        p.error(f"--responses reads each trace as plexa writes it, and {way} would have the "
                f"traces stored whole: give it with --scheduler or on one machine")
    if options.precision is not None:
        p.error(f"--precision adds seeds as the runs finish, which {way} cannot: give it "
                f"with --scheduler or on one machine")
    if options.timeout is not None:
        p.error(f"--timeout: with {way} the batch system limits a run's time (Slurm's "
                f"--time, parallel's --timeout), and a run it ends counts as failed")
    if way == "--collect":
        if options.plexa is not None:
            p.error("--plexa: --collect runs nothing")
        return
    given = [name for name, value in (("--runs", options.runs), ("--summary",
             options.summary), ("--paired", options.paired or None), ("--chart",
             options.chart)) if value is not None]
    if given:
        p.error(f"{given[0]}: --commands runs nothing and so writes no results; give "
                f"{given[0]} to --collect")


def check_outside_outputs(p: argparse.ArgumentParser, options: argparse.Namespace) -> None:
    """Refuses a file this sweep writes (or its sidecar) that would take the place of the
    directory of the runs' outputs that --collect reads or --commands fills, of a run's
    output there, or of its commands.json."""
    directory = options.collect if options.collect is not None else (
        options.outputs or DEFAULT_OUTPUTS if options.commands is not None else None)
    if directory is None:
        return
    from .sweep_commands import SUFFIXES, output_base
    taken = {os.path.realpath(directory),
             os.path.realpath(os.path.join(directory, COMMANDS_PROVENANCE))}
    taken.update(os.path.realpath(output_base(directory, run) + suffix)
                 for run in options.grid.runs() for suffix in SUFFIXES)
    for name, path in (("--runs", options.runs), ("--summary", options.summary),
                       ("--paired-out", options.paired_out), ("--chart", options.chart),
                       ("--commands", options.commands)):
        if not path or path == "-":
            continue
        if {os.path.realpath(path), os.path.realpath(path + ".json")} & taken:
            p.error(f"{name} {path}: it would take the place of the runs' outputs in "
                    f"{directory}")


def check_precision(p: argparse.ArgumentParser, options: argparse.Namespace) -> None:
    """Refuses a --precision or --max-seeds that cannot be run, and sets max_seeds."""
    if options.precision is None:
        if options.max_seeds is not None:
            p.error("--max-seeds is the limit of --precision, which is not given")
        return
    if not options.precision > 0:
        p.error(f"--precision {options.precision:g}: the half-width is asked as a fraction "
                f"of the mean above 0, such as 0.01")
    grid = options.grid
    first = len(grid.seeds)
    if options.max_seeds is None:
        options.max_seeds = MAX_SEEDS_FACTOR * first
    if options.max_seeds < first:
        p.error(f"--max-seeds {options.max_seeds}: at least the {first} seeds of the first "
                f"round")
    if len(grid.points) * options.max_seeds > RUN_LIMIT:
        p.error(f"--max-seeds {options.max_seeds}: the grid could then have "
                f"{len(grid.points) * options.max_seeds} runs, more than {RUN_LIMIT}")
    if max(grid.seeds) + options.max_seeds - first > WORD_MAX:
        p.error(f"--max-seeds {options.max_seeds}: the seeds added after {max(grid.seeds)} "
                f"would pass {WORD_MAX}")


# tqdm has no type information, so its bar is Any.
def progress_bar(total: int, quiet: bool) -> Any:
    """A tqdm bar on standard error, or None when it is not wanted or tqdm is missing."""
    if quiet or not sys.stderr.isatty():
        return None
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=total, unit="run", file=sys.stderr, dynamic_ncols=True)


def main(argv: Sequence[str]) -> int:
    options = checked_options(parser(), argv)
    grid = options.grid
    if options.commands is not None:
        return commands(options)
    if options.chart:
        charts.available()  # say now, not after the whole sweep, that it cannot be drawn
    plexa: Optional[str] = None
    if options.collect is not None:
        if not os.path.isdir(options.collect):
            raise ToolError(f"--collect {options.collect}: no such directory")
        origin = commands_provenance(options.collect)
        from .sweep_collect import collect_all
        dispatch: Dispatch = functools.partial(collect_all, options.collect)
    elif options.scheduler is None:
        here = find_plexa(options.plexa, Path(sys.argv[0]).resolve().parent if sys.argv[0]
                          else None)
        plexa = here
        runner = (sweep_traced.TracedRunner(here, options.timeout, options.warmup)
                  if options.responses else Runner(here, options.timeout))
        dispatch = functools.partial(run_all, runner=runner, jobs=options.jobs)
    else:
        # The workers find plexa themselves: the path given is theirs, not this machine's.
        plexa = options.plexa or "plexa"
    # The count covers the whole run; the warm-up applies to --responses alone.
    provenance = Provenance(PROGRAM, None if options.scheduler else plexa, grid.seeds,
                            options.confidence, options.warmup)
    csvs = (options.runs, options.summary, options.paired_out)
    for path in csvs + (options.chart,):
        # Found out now rather than after the whole sweep.
        if path:
            check_output(path)
    provenance.check(csvs)
    if options.collect is not None and origin:
        provenance.plexa = origin.get("plexa")
        provenance.plexa_version = origin.get("plexa_version")
        provenance.plexa_version_error = origin.get("plexa_version_error")
    cluster = None
    if options.scheduler is not None:
        from .sweep_cluster import Cluster
        work: Callable[[Run], Optional[Result]]
        if options.responses:
            work = functools.partial(sweep_traced.traced_run, plexa, timeout=options.timeout,
                                     warmup=options.warmup)
        else:
            work = functools.partial(run_plexa, plexa, timeout=options.timeout)
        cluster = Cluster(options.scheduler, work, options.batch or DEFAULT_BATCH)
        dispatch = cluster
        provenance.plexa = plexa
        assert plexa is not None
        provenance.plexa_version, provenance.plexa_version_error = cluster.plexa_version(plexa)
    try:
        tally = written_sweep(grid, dispatch, options, provenance)
    finally:
        if cluster is not None:
            cluster.close()
    # The seeds run, those --precision added included.
    provenance.seeds = sorted(tally.seeds)
    provenance.write(options.runs, contents="runs")
    summaries = tally.summaries(options.confidence, options.responses)
    reached: Optional[Callable[[Estimate], bool]] = None
    if options.precision is not None:
        ratio: float = options.precision

        def precise_enough(estimate: Estimate) -> bool:
            return precise(estimate, ratio)
        reached = precise_enough
        for each in summaries:
            if not reached(each.estimate):
                print(f"{PROGRAM}: {each.point.arguments()}: {not_reached_text(each, options)}",
                      file=sys.stderr)
    if options.summary:
        with output_file(options.summary) as stream:
            write_summary(stream, summaries, reached, options.responses)
        provenance.write(options.summary, contents="summary")
    found = comparisons(grid, tally, options.confidence) if options.paired else None
    if options.paired_out and found is not None:
        with output_file(options.paired_out) as stream:
            write_paired(stream, found)
        provenance.write(options.paired_out, contents="paired")
    if "-" not in (options.runs, options.summary, options.paired_out):
        sys.stdout.write(summary_table(summaries, options.confidence))
        if found is not None:
            sys.stdout.write("\n" + paired_table(grid.points[0], found, options.confidence))
        if options.responses:
            sys.stdout.write("\n" + responses.table(summaries, options.confidence))
        sys.stdout.flush()
    if options.chart:
        from .sweep_chart import sweep_figure, x_key
        fig = sweep_figure(options.size, grid, summaries, x_key(grid, options.x),
                           options.confidence, provenance, options.log_x, options.log_y,
                           options.chart_of, options.warmup)
        charts.save(fig, options.chart, provenance.png_metadata())
    if tally.failed:
        print(f"{PROGRAM}: {tally.failed} of {tally.runs} runs failed", file=sys.stderr)
        return FAILED
    return 0


def written_sweep(grid: Grid, dispatch: Dispatch, options: argparse.Namespace,
                  provenance: Provenance) -> Tally:
    """Runs the sweep with its runs CSV written to --runs as it goes."""
    if options.runs == "-":
        return sweep(grid, dispatch, options, sys.stdout)
    # Written in place, not through a temporary name, so that the runs finished before an
    # interrupt stay on disk.
    try:
        stream = open(options.runs, "w", newline="", encoding="utf-8")
    except OSError as error:
        raise ToolError(f"{options.runs}: cannot write: {error.strerror or error}")
    with stream:
        # Written first too, so that the runs of a sweep cut short say what made them.
        provenance.write(options.runs, contents="runs")
        return sweep(grid, dispatch, options, stream)


def commands(options: argparse.Namespace) -> int:
    """--commands: the command lines written, and the directory for their outputs made."""
    from .sweep_commands import write_commands
    directory = options.outputs or DEFAULT_OUTPUTS
    try:
        os.makedirs(directory, exist_ok=True)
    except OSError as error:
        raise ToolError(f"--outputs {directory}: cannot make the directory: "
                        f"{error.strerror or error}")
    # After the directory is made, so that the commands may lie in it.
    check_output(options.commands)
    plexa = options.plexa or "plexa"
    # The outputs' directory says what the commands run, for --collect to put in its files.
    provenance = Provenance(PROGRAM, plexa, options.grid.seeds, None, 0)
    origin = os.path.join(directory, COMMANDS_PROVENANCE)
    check_output(origin)
    with output_file(options.commands) as stream:
        written = write_commands(stream, plexa, options.grid.runs(), directory)
    provenance.write_record(origin, contents="commands", commands=options.commands)
    provenance.write(options.commands, contents="commands")
    if options.commands != "-":
        print(f"{written} commands in {options.commands}, writing their outputs to "
              f"{os.path.join(directory, '')}")
    return 0


def commands_provenance(directory: str) -> dict[str, Any]:
    """What --commands said of the plexa its command lines run, from the outputs' directory;
    empty when it says nothing readable (outputs made some other way)."""
    try:
        with open(os.path.join(directory, COMMANDS_PROVENANCE), encoding="utf-8") as stream:
            record = json.load(stream)
    except (OSError, ValueError):
        return {}
    return record if isinstance(record, dict) else {}


def not_reached_text(summary: PointSummary, options: argparse.Namespace) -> str:
    """Why a grid point's interval is still wider than --precision asks."""
    e = summary.estimate
    if e.half_width is None:
        return (f"no interval after {summary.runs} runs ({summary.failed} failed), so "
                f"--precision {options.precision:g} was not reached")
    if not e.mean:
        return (f"the half-width {e.half_width:.3f} around a mean of 0 after {summary.runs} "
                f"runs is above any fraction of it")
    return (f"the half-width {e.half_width:.3f} is {e.half_width / abs(e.mean):.3g} of the "
            f"mean {e.mean:.3f} after {summary.runs} runs, above the {options.precision:g} "
            f"asked")


def rounds(grid: Grid, tally: Tally,
           options: argparse.Namespace) -> Generator[Iterable[Run], None, None]:
    """The runs of each round in turn: the grid's, then with --precision the seeds added to
    the points not yet precise enough, as the tally stands when the round is asked for."""
    yield grid.runs()
    if options.precision is None:
        return
    precision = Precision(grid, options.precision, options.max_seeds, options.confidence)
    index = len(grid)
    while True:
        runs = precision.next_round(tally, index)
        if not runs:
            return
        index += len(runs)
        yield runs


def sweep(grid: Grid, dispatch: Dispatch, options: argparse.Namespace,
          stream: TextIO) -> Tally:
    """Runs the grid through dispatch, writing the runs CSV to stream as it goes; the Tally
    of the runs."""
    writer = RunsWriter(stream, options.responses)
    bar = progress_bar(len(grid), options.quiet)
    if bar is not None:
        def report(text: str) -> None:
            bar.write(text, file=sys.stderr)  # above the bar, which then draws itself again
    else:
        def report(text: str) -> None:
            print(text, file=sys.stderr)
    tally = Tally(grid)
    try:
        for round_runs in rounds(grid, tally, options):
            if bar is not None and isinstance(round_runs, list):
                # A later round: the bar grows by the seeds added.
                bar.total = bar.n + len(round_runs)
                bar.refresh()
            runs = dispatch(round_runs)
            try:
                for result in runs:
                    tally.add(result)
                    writer.add(result)
                    if result.failed:
                        report(f"{PROGRAM}: run {result.run.arguments()} failed: "
                               f"{result.error}")
                    if bar is not None:
                        bar.update()
            except KeyboardInterrupt:
                runs.close()
                raise
    except (KeyboardInterrupt, ToolError):
        # A lost scheduler too: the runs finished so far stay in the file.
        writer.write_remaining()
        raise
    finally:
        if bar is not None:
            bar.close()
    return tally


def entry() -> int:
    """The plexa-sweep command: its arguments from sys.argv, its exit status returned."""
    from .cli import run
    return run("plexa-sweep", main)
