# SPDX-License-Identifier: MIT
"""The runs of a sweep handed to a dask.distributed cluster, a batch of runs a task.

A worker runs a batch one run after another through the same function of a run that the
local threads call, so that a run is judged alike wherever it ran; the batches are gathered
as they finish, and the sweep puts their rows in grid order as it does for local runs. The
package travels to the workers with the tasks: a worker needs Python and dask.distributed,
and plexa, but not these tools.
"""
from __future__ import annotations

import itertools
import logging
import os
import socket
import tempfile
import time
import zipfile
from pathlib import Path
from typing import TYPE_CHECKING, Callable, Dict, Generator, Iterable, List, Optional

from .cli import ToolError
from .sweep_grid import Run
from .sweep_runs import Result

if TYPE_CHECKING:
    from distributed import Client, Future

# What a worker does with one run: a top-level function (with its arguments bound by
# functools.partial), so that it pickles by name.
Work = Callable[[Run], Optional[Result]]

DEFAULT_BATCH = 10
# How long the first connection to the scheduler may take, and how long the client tries to
# get it back once lost before the sweep gives up.
CONNECT_SECONDS = 30
# How long a worker may take to say which plexa it runs.
VERSION_SECONDS = 30
# Batches handed out per worker thread: one running and one waiting, so that no thread idles
# while the next batch travels to it, and a large grid is not queued at the scheduler whole.
BATCHES_PER_THREAD = 2
# The name the modules are registered under with the scheduler.
UPLOAD_NAME = "plexa-sweep-modules"


class SchedulerLost(ToolError):
    """The scheduler went away with runs not done."""


def run_batch(work: Work, runs: List[Run]) -> List[Result]:
    """The Results of a batch, run on a worker one after another. A run whose work raises
    is a failed run that says so, and the rest of the batch goes on."""
    results = []
    for run in runs:
        began = time.monotonic()
        try:
            result = work(run)
        except Exception as error:  # anything a worker meets is that run's failure
            result = Result(run, None, None, f"on {socket.gethostname()}: "
                            f"{type(error).__name__}: {error}", time.monotonic() - began)
        if result is None:
            result = Result(run, None, None, f"on {socket.gethostname()}: the run was "
                            f"stopped", time.monotonic() - began)
        results.append(result)
    return results


def lost_batch(runs: List[Run], error: BaseException) -> List[Result]:
    """Failed Results for a batch the cluster could not finish (its worker died too often,
    or the task could not be run there)."""
    # The first sentence: distributed goes on with advice on reading the workers' logs.
    reason = f"the cluster could not run it: {_reason(error).split('. ')[0]}"
    return [Result(run, None, None, reason, None) for run in runs]


def _quiet_logging() -> None:
    """distributed logs a lost connection and its retries on standard error; the sweep says
    what went wrong itself, in one line."""
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL + 1)
    for name in list(logging.root.manager.loggerDict):
        if name.startswith(("distributed.", "tornado.")):
            logging.getLogger(name).setLevel(logging.CRITICAL + 1)


def _package_zip(directory: str) -> str:
    """A zip of this package in `directory`, for the workers to import it from."""
    here = Path(__file__).resolve().parent
    path = os.path.join(directory, f"{here.name}.zip")
    with zipfile.ZipFile(path, "w") as archive:
        for module in sorted(here.glob("*.py")):
            archive.write(module, f"{here.name}/{module.name}")
    return path


class Cluster:
    """A connection to a dask.distributed scheduler; called with runs, it yields their
    Results as the batches finish."""

    def __init__(self, address: str, work: Work, batch: int = DEFAULT_BATCH) -> None:
        try:
            from distributed import Client
        except ImportError:
            raise ToolError("--scheduler needs dask.distributed, which is not installed "
                            "(Debian: apt-get install python3-distributed)")
        _quiet_logging()
        self.address = address
        self.work = work
        self.batch = batch
        self.finished = 0
        try:
            # A Client that fails on its address leaves an object behind whose clean-up
            # hangs for a minute: the address is read before one is made.
            from distributed.comm import get_address_host_port
            get_address_host_port(address)
        except ValueError as error:
            raise ToolError(f"--scheduler {address}: not a scheduler's address: {error}")
        try:
            self.client: Client = Client(address, timeout=CONNECT_SECONDS,
                                         set_as_default=False)
        except Exception as error:  # a refusal, a time-out
            raise ToolError(f"--scheduler {address}: cannot reach the scheduler: "
                            f"{_reason(error)}")
        try:
            from distributed.diagnostics.plugin import UploadFile
            with tempfile.TemporaryDirectory() as directory:
                # Under one name, so that each sweep on a long-lived cluster replaces the
                # modules the last one left, for the workers that join later too.
                self.client.register_worker_plugin(UploadFile(_package_zip(directory)),
                                                   name=UPLOAD_NAME)
        except Exception as error:
            self.close()
            raise ToolError(f"--scheduler {address}: cannot hand the tools to the workers: "
                            f"{_reason(error)}")

    def plexa_version(self, plexa: str) -> tuple[Optional[str], Optional[str]]:
        """What `plexa --version` says on a worker, for the files' provenance: the runs are
        the workers', and this machine may have another plexa or none."""
        from .provenance import plexa_version
        try:
            return self.client.submit(plexa_version, plexa, pure=False).result(
                timeout=VERSION_SECONDS)
        except Exception as error:  # no worker, a worker lost, a time-out
            return None, f"no worker said within {VERSION_SECONDS} s: {_reason(error)}"

    def window(self, current: int) -> int:
        """How many batches to have handed out, for the worker threads there are now (more
        may join while a sweep runs); `current` when the scheduler cannot say."""
        try:
            threads = sum(self.client.nthreads().values())
        except Exception:
            return current
        return max(BATCHES_PER_THREAD, BATCHES_PER_THREAD * threads)

    def __call__(self, runs: Iterable[Run]) -> Generator[Result, None, None]:
        from distributed import as_completed

        remaining = iter(runs)
        pending: Dict[Future, List[Run]] = {}
        finishing = as_completed(loop=self.client.loop)

        def hand_out(count: int) -> None:
            for _ in range(count):
                batch = list(itertools.islice(remaining, self.batch))
                if not batch:
                    return
                future = self.client.submit(run_batch, self.work, batch, pure=False)
                pending[future] = batch
                finishing.add(future)

        window = self.window(BATCHES_PER_THREAD)
        try:
            hand_out(window)
            for future in finishing:
                batch = pending.pop(future)
                if future.status == "cancelled":
                    # Only the client cancels a task, when it loses the scheduler.
                    raise SchedulerLost(f"--scheduler {self.address}: lost the scheduler "
                                        f"after {self.finished} runs; those finished are "
                                        f"kept in the runs CSV")
                if future.status == "error":
                    results = lost_batch(batch, future.exception())
                else:
                    results = future.result()
                window = self.window(window)
                hand_out(window - len(pending))
                for result in results:
                    self.finished += 1
                    yield result
        except ToolError:
            raise
        except Exception as error:  # whatever else the client meets: still one line
            raise ToolError(f"--scheduler {self.address}: {_reason(error)}, after "
                            f"{self.finished} runs; those finished are kept in the runs CSV")
        finally:
            if pending and self.client.status == "running":
                # An interrupt: what is still queued is not wanted. Runs under way on a worker
                # end there by themselves (or by --timeout).
                try:
                    self.client.cancel(list(pending))
                except Exception:
                    pass

    def close(self) -> None:
        try:
            self.client.close(timeout=CONNECT_SECONDS)
        except Exception:
            pass  # a scheduler already gone has nothing left to close


def _reason(error: BaseException) -> str:
    text = " ".join(str(error).split())
    return f"{type(error).__name__}: {text}" if text else type(error).__name__
