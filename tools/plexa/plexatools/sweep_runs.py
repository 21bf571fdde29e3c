# SPDX-License-Identifier: MIT
"""Running plexa for each point and seed of a sweep, several processes at once, and judging
each run by what it wrote.

A run counts only when plexa exited with status 0, its header shows the values asked for
(plexa keeps its default for a value it cannot read, and would then have run something
else) and it wrote its count. Anything else is a failed run with a reason, and the sweep
goes on.
"""
from __future__ import annotations

import concurrent.futures
import io
import itertools
import os
import shutil
import signal
import subprocess
import threading
import time
from collections import namedtuple
from pathlib import Path
from typing import Generator, Iterable, Optional, Protocol, Set, Tuple, Union

from .cli import ToolError
from .interrupts import check_interrupt, interrupts_held
from .plexa_output import COUNT_PREFIX, Header, TraceError, numbered_lines, read_count, read_header
from .sweep_grid import Run


class Result(namedtuple("Result", "run messages status error seconds")):
    """A finished run: its count (None when it failed), plexa's exit status (None when it
    did not exit by itself), why it failed ("" when it did not) and its wall-clock time
    (None when it was not measured, as for runs a batch system ran)."""

    @property
    def failed(self) -> bool:
        return bool(self.error)


def _executable(path: Path) -> bool:
    return path.is_file() and os.access(path, os.X_OK)


def tree_build(beside: Union[str, Path]) -> Optional[Path]:
    """The plexa the source tree builds (make puts it in build/bin/), when `beside` is the
    tree's tools/plexa; else None."""
    beside = Path(beside)
    root = beside.parent.parent
    if beside != root / "tools" / "plexa" or not (root / "CMakeLists.txt").is_file():
        return None
    return root / "build" / "bin" / "plexa"


def find_plexa(given: Optional[str], beside: Union[str, Path, None]) -> str:
    """The plexa to run, as an absolute path (the runs may start elsewhere): the one given
    (a path when it holds a slash, else a name looked up on PATH, as a shell would), else
    the one in the directory `beside` (where plexa-sweep is installed, next to plexa), else
    the source tree's own build when plexa-sweep is run from the tree, else the first on
    PATH."""
    if given:
        if "/" in given:
            path = Path(os.path.abspath(given))
        else:
            found = shutil.which(given)
            if found is None:
                raise ToolError(f"--plexa {given}: no executable {given} on PATH")
            path = Path(os.path.abspath(found))
        if not _executable(path):
            raise ToolError(f"--plexa {given}: not an executable file")
        return str(path)
    if beside is not None:
        candidate = Path(beside) / "plexa"
        if _executable(candidate):
            return str(Path(os.path.abspath(candidate)))
        built = tree_build(beside)
        if built is not None:
            if _executable(built):
                return str(built)
            # The tree's tools with another plexa would be a silent mismatch.
            raise ToolError(f"cannot find plexa: plexa-sweep is run from a source tree whose "
                            f"build has no {built} yet (run make), or name one with --plexa "
                            f"PATH")
    found = shutil.which("plexa")
    if found:
        return os.path.abspath(found)
    raise ToolError("cannot find plexa: it is neither beside plexa-sweep nor on PATH; "
                    "name it with --plexa PATH")


def judge(run: Run, status: int, stdout: bytes,
          stderr: bytes) -> Tuple[Optional[int], str]:
    """(messages, error) of a run that exited with `status` after writing stdout and
    stderr: the count and "" when the run is good, else None and the reason, with what
    plexa said besides its header and count."""
    texts = list(numbered_lines(io.BytesIO(stdout)))
    lines = iter(texts)
    header: Optional[Header]
    refused: str
    try:
        header = read_header(lines)
        after, refused = list(lines), ""
    except TraceError as error:
        header, after, refused = None, texts, error.args[0]
    count: Optional[int] = None
    malformed: Optional[str] = None
    for number, text in after:
        try:
            count = read_count(text, number)
        except TraceError as error:
            malformed = error.args[0]
            break
        if count is not None:
            break
    spoken = [text for _, text in after if text and not text.startswith(COUNT_PREFIX)]
    spoken += [line.strip() for line in stderr.decode("latin-1").splitlines() if line.strip()]
    said = "; ".join(spoken)
    if said:
        said = ": " + (said if len(said) <= 300 else said[:297] + "...")
    if status != 0:
        return None, f"{ended_by(status)}{said}"
    if header is None:
        return None, refused
    asked = {"nodes": run.point.n, "stop_time": run.point.s,
             "max_processing_time": run.point.p, "seed": run.seed}
    if header.as_dict() != asked:
        return None, f"plexa ran {header.arguments()} instead"
    if malformed:
        return None, malformed
    if count is None:
        return None, f"no \"Messages processed\" line{said}"
    return count, ""


def _signal_name(number: int) -> str:
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def ended_by(status: int) -> str:
    """How a run that did not exit with 0 ended: its signal (status minus its number) or its
    exit status."""
    return f"killed by {_signal_name(-status)}" if status < 0 else f"exit status {status}"


def communicate(process: subprocess.Popen[bytes],
                timeout: Optional[float]) -> Tuple[bytes, bytes, bool]:
    """stdout, stderr and whether the run timed out, in which case its whole session is
    ended and what it wrote until then is kept."""
    try:
        stdout, stderr = process.communicate(timeout=timeout)
        return stdout, stderr, False
    except subprocess.TimeoutExpired:
        _end_group(process)
        stdout, stderr = process.communicate()
        return stdout, stderr, True


def _end_group(process: subprocess.Popen[bytes]) -> None:
    """Kills every process of a run's session; its leader may have exited already."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def result_of(run: Run, status: int, stdout: bytes, stderr: bytes,
              seconds: Optional[float]) -> Result:
    """The Result of a run that ended with `status` (minus the signal's number when a signal
    ended it) after writing stdout and stderr."""
    if status < 0:
        return Result(run, None, None, ended_by(status), seconds)
    messages, error = judge(run, status, stdout, stderr)
    return Result(run, messages, status, error, seconds)


def run_plexa(plexa: str, run: Run, timeout: Optional[float] = None,
              watch: Optional[Runner] = None) -> Optional[Result]:
    """Runs plexa for one run and judges it. A plain function of its arguments, so that the
    workers of a cluster run and judge a run exactly as the local threads do; `watch` is the
    local Runner that can end the process, and the result is None when it stopped the
    sweep."""
    if watch is not None and watch.stopping:
        return None
    began = time.monotonic()
    try:
        # A session of its own, so that the whole of a run (a wrapper script and the plexa
        # it starts) can be ended at once.
        process = subprocess.Popen([plexa, *run.argv()], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
    except OSError as error:
        return Result(run, None, None, f"cannot start {plexa}: {error.strerror or error}",
                      time.monotonic() - began)
    if watch is not None:
        watch.started(process)
    try:
        stdout, stderr, timed_out = communicate(process, timeout)
    finally:
        if watch is not None:
            watch.ended(process)
    seconds = time.monotonic() - began
    if watch is not None and watch.stopping:
        return None
    if timed_out:
        return Result(run, None, None, f"timed out after {timeout:g} s", seconds)
    return result_of(run, process.returncode, stdout, stderr, seconds)


class Runner:
    """Runs one plexa process a call; stop() ends those under way and starts no more, so
    that an interrupted sweep leaves nothing running."""

    def __init__(self, plexa: str, timeout: Optional[float] = None) -> None:
        self.plexa = plexa
        self.timeout = timeout
        self._lock = threading.Lock()
        self._live: Set[subprocess.Popen[bytes]] = set()
        self.stopping = False

    def __call__(self, run: Run) -> Optional[Result]:
        return run_plexa(self.plexa, run, self.timeout, self)

    def started(self, process: subprocess.Popen[bytes]) -> None:
        with self._lock:
            self._live.add(process)
            if self.stopping:
                _end_group(process)

    def ended(self, process: subprocess.Popen[bytes]) -> None:
        with self._lock:
            self._live.discard(process)

    def stop(self) -> None:
        with self._lock:
            self.stopping = True
            for process in self._live:
                _end_group(process)


# How often the sweep's main thread looks for a signal while it waits for runs.
SIGNAL_CHECK_SECONDS = 0.2


class RunsOne(Protocol):
    """What run_all hands its runs to: Runner, or the runner of traced runs."""

    def __call__(self, run: Run) -> Optional[Result]: ...

    def stop(self) -> None: ...


def run_all(runs: Iterable[Run], runner: RunsOne, jobs: int) -> Generator[Result, None, None]:
    """The Results of the runs, in the order they finish, with up to `jobs` processes at a
    time. Runs are handed to the threads a few at a time, so that a large grid is not
    queued whole. When the caller stops early (closes the generator, or an interrupt
    reaches it), the processes under way are killed."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    runs = iter(runs)
    pending: Set[concurrent.futures.Future[Optional[Result]]] = set()
    finished = False
    try:
        # Inside the try, so that an interrupt as soon as the first run has started still
        # ends it: a run left behind would keep the process from exiting at all.
        with interrupts_held():
            pending.update(pool.submit(runner, run) for run in itertools.islice(runs, 2 * jobs))
        check_interrupt()
        while pending:
            # A signal the kernel hands to a worker thread only marks itself for the main
            # thread, which a wait without an end would never notice while the runs go on:
            # the wait wakes now and then to let an interrupt or a termination through,
            # never inside the wait, which holds the futures' locks.
            with interrupts_held():
                done, pending = concurrent.futures.wait(
                    pending, timeout=SIGNAL_CHECK_SECONDS,
                    return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    following = next(runs, None)
                    if following is not None:
                        pending.add(pool.submit(runner, following))
            check_interrupt()
            for future in done:
                result = future.result()
                if result is not None:
                    yield result
        finished = True
    finally:
        # The runs are ended first, so the wait for the threads is short; a second
        # interrupt must not cut it inside the pool's locks either.
        with interrupts_held():
            if not finished:
                runner.stop()
            pool.shutdown(wait=True, cancel_futures=True)
