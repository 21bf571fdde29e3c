# SPDX-License-Identifier: MIT
"""The Results of runs a batch system ran from plexa-sweep --commands, read from the files
each command left, and judged as a run plexa-sweep started itself is judged."""
from __future__ import annotations

import re
import signal
from typing import Generator, Iterable, Optional, Tuple

from .sweep_commands import SUFFIXES, output_base
from .sweep_grid import Run
from .sweep_runs import Result, result_of

_STATUS = re.compile(r"\d{1,3}\Z")
# A shell reports a command that a signal ended with the status 128 plus the signal's
# number; plexa's own statuses are small (0, 2 and 20).
_SIGNALLED = 128


def _read(path: str) -> Tuple[Optional[bytes], str]:
    """(the file's content, "") or (None, why it cannot be had)."""
    try:
        with open(path, "rb") as file:
            return file.read(), ""
    except FileNotFoundError:
        return None, f"no file {path}"
    except OSError as error:
        return None, f"{path}: cannot read: {error.strerror or error}"


def exit_status(text: bytes) -> Optional[int]:
    """The status a status file records, minus the signal's number for a run a signal
    ended; None when the text is no status."""
    text = text.strip()
    if not _STATUS.match(text.decode("latin-1")):
        return None
    status = int(text)
    if status > _SIGNALLED:
        try:
            return -signal.Signals(status - _SIGNALLED).value
        except ValueError:
            pass
    return status


def collected(directory: str, run: Run) -> Result:
    """The Result of one run from its files in directory."""
    base = output_base(directory, run)
    out, err, status_file = (base + suffix for suffix in SUFFIXES)
    status_text, why = _read(status_file)
    if status_text is None:
        stdout, _ = _read(out)
        if stdout is None:
            return Result(run, None, None, f"not run: {why}", None)
        return Result(run, None, None, f"did not finish: {why}", None)
    status = exit_status(status_text)
    if status is None:
        return Result(run, None, None, f"{status_file}: not an exit status: "
                      f"{ascii(status_text[:40].decode('latin-1'))}", None)
    stdout, why = _read(out)
    stderr, why_err = _read(err)
    if stdout is None or stderr is None:
        return Result(run, None, None, why or why_err, None)
    return result_of(run, status, stdout, stderr, None)


def collect_all(directory: str, runs: Iterable[Run]) -> Generator[Result, None, None]:
    """The Results of the runs, in their order."""
    for run in runs:
        yield collected(directory, run)
