# SPDX-License-Identifier: MIT
"""Running plexa traced for a sweep's --responses, and reading its trace as it is written.

plexa's standard output is a pipe, read in blocks while the run goes on and handed line
by line to the statistics plexa-stats uses, so that neither memory nor disc ever holds the
trace. A run counts only as sweep_runs.judge counts one (status 0, the header of the point
asked for, a count), and besides when its trace is a consistent one whose processed
messages are plexa's count.

traced_run is the whole of one run in the calling process, for any backend that can call
a function. The sweep's own TracedRunner starts a reader process a run, which runs
traced_run with plexa in its session and answers in a line of JSON, so that the runs'
traces are read in parallel and a timeout or an interrupt ends reader and plexa at once.
"""
from __future__ import annotations

import argparse
import json
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import IO, BinaryIO, List, Optional, Set, Tuple, cast

from .plexa_output import TraceError
from .reading import read_statistics
from .responses import Responses, figures
from .sweep_grid import Point, Run
from .sweep_runs import Result, _end_group, communicate, ended_by

# How much of a block the pipe hands over at a time, and how much of standard error is
# kept for the message of a failed run (which shows at most 300 characters of it).
BLOCK = 1 << 16
STDERR_KEPT = 1 << 16


class TracedResult(Result):
    """A Result with the run's Responses (None when it failed)."""

    responses: Optional[Responses]

    def __new__(cls, run: Run, messages: Optional[int], status: Optional[int], error: str,
                seconds: float, responses: Optional[Responses] = None) -> TracedResult:
        # The figures are an attribute, not a field, so that the tuple stays a Result's:
        # whatever unpacks or writes a Result reads this one as it is.
        self = super().__new__(cls, run, messages, status, error, seconds)
        self.responses = responses
        return self


class Live:
    """The processes of the runs under way, so that stop() can end them all and start no
    more: what sweep_runs.Runner keeps for the untraced runs."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._processes: Set[subprocess.Popen[bytes]] = set()
        self.stopping = False

    def add(self, process: subprocess.Popen[bytes]) -> None:
        with self._lock:
            self._processes.add(process)
            if self.stopping:
                _end_group(process)

    def discard(self, process: subprocess.Popen[bytes]) -> None:
        with self._lock:
            self._processes.discard(process)

    def stop(self) -> None:
        with self._lock:
            self.stopping = True
            for process in self._processes:
                _end_group(process)


# The runs of a caller that keeps no Live of its own, such as a worker of a cluster.
_UNWATCHED = Live()


def read_trace(stream: IO[bytes], run: Run, warmup: int
               ) -> Tuple[Optional[int], Optional[Responses], str]:
    """(count, responses, error) of the trace on a binary stream, read to its end:
    error is "" when the trace is a consistent run of the point and seed asked for, and
    then the count and the responses are its own. After a fault the rest is read and
    dropped, so that plexa is never left blocked on a full pipe."""
    try:
        # The compiled engine where it is found, as plexa-stats reads: the header is
        # judged after the whole trace, which is read to its end in any case.
        statistics, reader = read_statistics(cast(BinaryIO, stream), warmup=warmup)
        header = reader.header
        asked = {"nodes": run.point.n, "stop_time": run.point.s,
                 "max_processing_time": run.point.p, "seed": run.seed}
        if header.as_dict() != asked:
            return None, None, f"plexa ran {header.arguments()} instead"
        return reader.count, figures(statistics), ""
    except TraceError as error:
        return None, None, str(error)
    except OverflowError:
        # As plexa-stats says it: plexa writes 32-bit words, the statistics keep 64 bits.
        return None, None, "not a plexa trace: a number far beyond plexa's 32-bit words"
    finally:
        while stream.read(BLOCK):
            pass


def _kept_stderr(stream: IO[bytes], kept: bytearray) -> None:
    """Reads standard error to its end, keeping its beginning."""
    while True:
        block = stream.read(BLOCK)
        if not block:
            return
        kept += block[:max(0, STDERR_KEPT - len(kept))]


def _said(stderr: bytes) -> str:
    said = "; ".join(line.strip() for line in stderr.decode("latin-1").splitlines()
                     if line.strip())
    return said if len(said) <= 300 else said[:297] + "..."


def traced_run(plexa: str, run: Run, timeout: Optional[float], warmup: int,
               live: Optional[Live] = None, session: bool = True) -> Optional[TracedResult]:
    """Runs plexa -t for one run of the sweep and reads its trace as it comes: the
    TracedResult, or None when `live` was stopped (the sweep is being ended). The run has a
    session of its own, which a timeout or stop() ends whole, unless `session` is false:
    then it stays in the caller's, to be ended with it."""
    live = _UNWATCHED if live is None else live
    if live.stopping:
        return None
    began = time.monotonic()
    try:
        process = subprocess.Popen([plexa, *run.argv(), "-t"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   bufsize=BLOCK, start_new_session=session)
    except OSError as failure:
        return TracedResult(run, None, None, f"cannot start {plexa}: "
                            f"{failure.strerror or failure}", time.monotonic() - began)
    live.add(process)
    timed_out = threading.Event()

    def time_out() -> None:
        timed_out.set()
        _end_group(process)

    timer = threading.Timer(timeout, time_out) if timeout is not None else None
    stderr = bytearray()
    assert process.stdout is not None and process.stderr is not None
    errors = threading.Thread(target=_kept_stderr, args=(process.stderr, stderr), daemon=True)
    try:
        if timer is not None:
            timer.start()
        errors.start()
        try:
            count, responses, error = read_trace(process.stdout, run, warmup)
        except OSError as failure:
            count, responses = None, None
            error = f"cannot read plexa's output: {failure.strerror or failure}"
        errors.join()
        process.wait()
    finally:
        if timer is not None:
            timer.cancel()
        live.discard(process)
        process.stdout.close()
        process.stderr.close()
    seconds = time.monotonic() - began
    if live.stopping:
        return None
    status = process.returncode
    if timed_out.is_set():
        return TracedResult(run, None, None, f"timed out after {timeout:g} s", seconds)
    if status < 0:
        return TracedResult(run, None, None, ended_by(status), seconds)
    said = "; ".join(text for text in (error, _said(bytes(stderr))) if text)
    if status != 0:
        return TracedResult(run, None, status, ended_by(status)
                            + (f": {said}" if said else ""), seconds)
    if error:
        return TracedResult(run, None, status, error, seconds)
    return TracedResult(run, count, status, "", seconds, responses)


# The reader of one trace as a process of its own: reading is Python's work under one
# interpreter lock, and the threads of a sweep would read their traces one at a time.
_READER = ("import sys; sys.path.insert(0, sys.argv[1]); "
           "from plexatools.sweep_traced import reader_main; reader_main(sys.argv[2:])")
_TOOLS = str(Path(__file__).resolve().parent.parent)


def reader_main(argv: List[str]) -> None:
    """The reader process: traced_run of the run its arguments give (plexa, warm-up, index,
    n, s, p, seed), plexa in the reader's own session; the result as a line of JSON."""
    plexa, warmup, index, n, s, p, seed = argv
    run = Run(int(index), Point._make(int(value) for value in (n, s, p)), int(seed))
    result = traced_run(plexa, run, None, int(warmup), session=False)
    assert result is not None
    print(json.dumps({"messages": result.messages, "status": result.status,
                      "error": result.error, "responses": result.responses}))


class TracedRunner:
    """sweep_runs.Runner's counterpart for --responses: a traced run a call, each read by
    a process of its own in the session of its plexa, and stop()."""

    def __init__(self, plexa: str, timeout: Optional[float], warmup: int) -> None:
        self.plexa = plexa
        self.timeout = timeout
        self.warmup = warmup
        self._live = Live()

    def __call__(self, run: Run) -> Optional[TracedResult]:
        if self._live.stopping:
            return None
        began = time.monotonic()
        point = run.point
        command = [sys.executable, "-c", _READER, _TOOLS, self.plexa, str(self.warmup),
                   *map(str, (run.index, point.n, point.s, point.p, run.seed))]
        try:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       start_new_session=True)
        except OSError as failure:
            return TracedResult(run, None, None, f"cannot start {sys.executable}: "
                                f"{failure.strerror or failure}", time.monotonic() - began)
        self._live.add(process)
        try:
            stdout, stderr, timed_out = communicate(process, self.timeout)
        finally:
            self._live.discard(process)
        seconds = time.monotonic() - began
        if self._live.stopping:
            return None
        if timed_out:
            return TracedResult(run, None, None, f"timed out after {self.timeout:g} s",
                                seconds)
        try:
            found = json.loads(stdout)
        except ValueError:
            said = _said(stderr)
            return TracedResult(run, None, None, f"the trace reader failed: "
                                f"{ended_by(process.returncode)}"
                                + (f": {said}" if said else ""), seconds)
        responses = found["responses"]
        return TracedResult(run, found["messages"], found["status"], found["error"], seconds,
                            None if responses is None else Responses(*responses))

    def stop(self) -> None:
        self._live.stop()


def add_options(group: argparse._ArgumentGroup) -> None:
    """--responses and its --warmup, in plexa-sweep's group of running options."""
    group.add_argument("--responses", action="store_true",
                       help="run plexa traced (-t) and read each trace as it comes, to "
                            "measure the throughput, mean utilisation, mean wait, "
                            "time-weighted mean queue length per node and longest queue of "
                            "every run, each summarised like the count")
    group.add_argument("--warmup", metavar="T", type=int,
                       help="with --responses, measure only from time T to the stop time, as "
                            "plexa-stats --warmup does (default 0)")


def check_options(p: argparse.ArgumentParser, options: argparse.Namespace) -> None:
    """Refuses a --warmup that cannot be applied, and sets it to 0 when not given."""
    if options.warmup is None:
        options.warmup = 0
        return
    if not options.responses:
        p.error("--warmup applies to the responses, and --responses is not given")
    if options.warmup < 0:
        p.error(f"--warmup {options.warmup}: a warm-up cannot be negative")
    stop = min(point.s for point in options.grid.points)
    if options.warmup >= stop:
        p.error(f"--warmup {options.warmup}: the warm-up must end before every grid point's "
                f"stop time, and -s {stop} does not leave it")
