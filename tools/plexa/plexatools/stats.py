# SPDX-License-Identifier: MIT
"""plexa-stats: statistics of a traced plexa run, as CSV files, a summary and charts."""
from __future__ import annotations

import argparse
import os
import sys
from typing import Any, BinaryIO, Sequence, Union

from . import charts
from .cli import ToolError, add_version
from .output_files import check_directory, check_output, output_file, same_outputs
from .provenance import Provenance, sidecar
from .reading import read_statistics
from .stats_tables import summary, write_nodes
from .steady_state import CONFIDENCE, choose_warmup, warmup_lines
from .sweep_runs import find_plexa

DESCRIPTION = """Reads the trace of a plexa run (the output of plexa -t, from a file or
standard input; the console's CR LF CR line ends and plain line ends both read) and writes
a summary of the run to standard output, and on request a CSV of its events, a CSV of
per-node statistics and PNG charts."""


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="plexa-stats", description=DESCRIPTION)
    p.add_argument("trace", nargs="?", default="-",
                   help="the trace file; - or nothing for standard input")
    p.add_argument("-e", "--events", metavar="FILE",
                   help="write a CSV of every event to FILE (- for standard output)")
    p.add_argument("-N", "--nodes", metavar="FILE",
                   help="write a CSV of per-node statistics to FILE (- for standard output)")
    p.add_argument("-c", "--charts", metavar="DIR",
                   help="draw the charts as PNG files into DIR: queue_length.png, "
                        "utilisation.png, messages.png, and warmup.png with --warmup auto")
    p.add_argument("--size", metavar="WxH", default="%dx%d" % charts.DEFAULT_SIZE,
                   help="the charts' size in pixels (default %(default)s)")
    p.add_argument("-k", "--top", metavar="K", type=int, default=5,
                   help="how many of the busiest nodes the summary and the queue chart "
                        "show (default %(default)s)")
    p.add_argument("-w", "--warmup", metavar="T", type=warmup_time, default=0,
                   help="leave the run's first T time units out of the statistics, so that "
                        "they describe the steady state (default 0; the charts show the "
                        "whole run); auto lets MSER-5 choose T from the messages processed "
                        "in each interval, reading a trace file twice")
    p.add_argument("--batch-means", metavar="K", type=int,
                   help="give the steady-state throughput after the warm-up with its 95%% "
                        "confidence interval over K batches, and the lag-1 correlation of "
                        "the batch means")
    p.add_argument("--log-x", action="store_true",
                   help="the charts' x axes (time, nodes) on a logarithmic scale")
    p.add_argument("--log-y", action="store_true",
                   help="the charts' y axes on a logarithmic scale")
    p.add_argument("--plexa", metavar="PATH",
                   help="the plexa that made the trace, recorded with its --version in the "
                        "files' provenance (a trace does not say; default: not recorded)")
    p.add_argument("-q", "--quiet", action="store_true",
                   help="write no summary to standard output")
    add_version(p)
    return p


AUTO = "auto"


def warmup_time(text: str) -> Union[int, str]:
    if text == AUTO:
        return AUTO
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of time units, nor auto: {text!r}")


def main(argv: Sequence[str]) -> int:
    p = parser()
    options = p.parse_args(argv)
    try:
        size = charts.parse_size(options.size)
    except ValueError as error:
        p.error(str(error))
    if options.warmup != AUTO and options.warmup < 0:
        p.error("--warmup cannot be negative")
    if options.batch_means is not None and options.batch_means < 2:
        p.error(f"--batch-means {options.batch_means}: batch means need at least 2 batches")
    if options.top < 1:
        p.error("--top must be at least 1")
    if options.events == "-" and options.nodes == "-":
        p.error("only one of --events and --nodes can go to standard output")
    if same_outputs((options.events, options.nodes, sidecar(options.events or ""),
                     sidecar(options.nodes or ""))):
        p.error("--events and --nodes name the same file, or one names the other's .json")
    if options.plexa is not None:
        # Found as plexa-sweep finds it: a path with a slash, else a name on PATH.
        options.plexa = find_plexa(options.plexa, None)
    if options.charts:
        charts.available()  # say now, not after the whole trace, that charts cannot be drawn
    if options.trace == "-":
        if sys.stdin.isatty():
            p.error("no trace: name a file, or pipe plexa -t into plexa-stats")
        if options.warmup == AUTO:
            p.error("--warmup auto reads the trace twice, and standard input cannot be read "
                    "again: name a trace file")
        check_outputs(options, sys.stdin.fileno())
        return report(sys.stdin.buffer, options, size)
    with open(options.trace, "rb") as stream:
        if options.warmup == AUTO and not stream.seekable():
            p.error(f"--warmup auto reads the trace twice, and {options.trace} cannot be read "
                    f"again: name a regular file")
        check_outputs(options, stream.fileno())
        return report(stream, options, size)


def check_outputs(options: argparse.Namespace, trace: int) -> None:
    """Says before the trace is read, not after, that an output cannot be written: one that
    is the trace itself (under any name) would destroy it. Sidecars are outputs too."""
    source = os.fstat(trace)
    for path in (options.events, options.nodes):
        if path:
            check_output(path, inputs=(source,))
            name = sidecar(path)
            if name:
                check_output(name, inputs=(source,))
    if options.charts:
        check_directory(options.charts)


def provenance_of(options: argparse.Namespace, header: Any, warmup: int,
                  automatic: bool) -> Provenance:
    """What made this invocation's files: a trace names no plexa, so plexa is the one the
    user named with --plexa, else unknown."""
    record = Provenance(
        "plexa-stats", options.plexa, [header.seed],
        CONFIDENCE if options.batch_means is not None else None, warmup,
        trace=None if options.trace == "-" else os.path.abspath(options.trace),
        run={"nodes": header.nodes, "stop_time": header.stop_time,
             "max_processing_time": header.max_processing_time, "seed": header.seed})
    record.warmup_method = "MSER-5" if automatic else ("given" if warmup else None)
    return record


def report(stream: BinaryIO, options: argparse.Namespace, size: tuple[int, int]) -> int:
    steady: list[str] = []
    warmup = options.warmup
    choice = None
    if warmup == AUTO:
        choice = choose_warmup(stream)
        steady += warmup_lines(choice)
        warmup = choice.time
        stream.seek(0)
    statistics, reader = read_statistics(
        stream, keep_series=bool(options.charts), warmup=warmup,
        batch_means=options.batch_means, events=options.events)
    provenance = provenance_of(options, reader.header, warmup, choice is not None)
    if options.events:
        provenance.write(options.events, contents="events")
    if options.nodes:
        with output_file(options.nodes) as nodes:
            write_nodes(nodes, statistics)
        provenance.write(options.nodes, contents="nodes")
    if options.charts:
        try:
            from .stats_charts import draw_all
            draw_all(statistics, options.charts, size, options.top, provenance, choice,
                     options.log_x, options.log_y)
        except OSError as error:
            raise ToolError(f"{options.charts}: cannot write the charts: "
                            f"{error.strerror or error}")
    if not options.quiet and "-" not in (options.events, options.nodes):
        if reader.batches is not None:
            steady += reader.batches.lines()
        sys.stdout.write(summary(statistics, reader, options.top, steady))
    return 0


def entry() -> int:
    """The plexa-stats command: its arguments from sys.argv, its exit status returned."""
    from .cli import run
    return run("plexa-stats", main)
