# SPDX-License-Identifier: MIT
"""What both tools do at their edges: the version, and errors told in one line on standard
error with a status that says what went wrong."""
from __future__ import annotations

import argparse
import os
import signal
import sys
from pathlib import Path
from typing import Any, Callable, List, Optional, Sequence, Union

from .charts import ChartsUnavailable
from .interrupts import interrupted
from .output_files import OutputError
from .plexa_output import TraceError

# Exit statuses: 0 done; 1 bad input, a failed run or a file that could not be written;
# 2 a usage error (argparse's own); 130 interrupted (SIGINT or SIGTERM).
FAILED = 1
INTERRUPTED = 130


def version(program: str) -> str:
    """The line --version answers: the project's version from its VERSION file, which an
    install puts beside these modules and the source tree keeps at its top."""
    here = Path(__file__).resolve().parent
    for place in (here / "VERSION", here.parents[2] / "VERSION"):
        if place.is_file():
            with open(place, encoding="utf-8") as file:
                return f"{program} (wordrt) {file.readline().strip()}"
    raise ToolError(f"no VERSION file beside {here} or at the top of the source tree")


class _Version(argparse.Action):
    """--version, which reads the version only when asked: a missing VERSION file then
    spoils --version alone, not every run."""

    def __init__(self, option_strings: Sequence[str], dest: str, **kwargs: Any) -> None:
        super().__init__(option_strings, dest, nargs=0, help="show the version and exit")

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace,
                 values: Union[str, Sequence[Any], None],
                 option_string: Optional[str] = None) -> None:
        print(version(parser.prog))
        parser.exit()


def add_version(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--version", action=_Version)


def field(value: Any, decimals: Optional[int] = None) -> str:
    """A CSV field: empty for a value that does not exist (None), a number with the given
    decimals, or the value as it stands."""
    if value is None:
        return ""
    return f"{value:.{decimals}f}" if decimals is not None else str(value)


class ToolError(Exception):
    """A failure to report as it stands, without a traceback."""


def run(program: str, main: Callable[[List[str]], Optional[int]],
        argv: Optional[List[str]] = None) -> int:
    """Runs main(argv) and turns its failures into a message and an exit status."""
    # A batch system or a kill ends a job with SIGTERM: it is handled as an interrupt, so
    # that the same cleanup runs (runs killed, temporary files removed).
    previous = {number: signal.getsignal(number) for number in (signal.SIGINT, signal.SIGTERM)}
    signal.signal(signal.SIGTERM, interrupted)
    # Python's own handler raises KeyboardInterrupt wherever the main thread is; a shell
    # that started the tool with interrupts ignored keeps them ignored.
    if previous[signal.SIGINT] is signal.default_int_handler:
        signal.signal(signal.SIGINT, interrupted)
    try:
        return main(sys.argv[1:] if argv is None else argv) or 0
    except (ToolError, TraceError, ChartsUnavailable, OutputError) as error:
        print(f"{program}: {error}", file=sys.stderr)
    except OSError as error:
        if isinstance(error, BrokenPipeError):
            # The reader of standard output went away (plexa-stats ... | head): nothing more
            # can be told there, and Python must not try to flush it again on the way out.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            return FAILED
        where = f"{error.filename}: " if error.filename else ""
        print(f"{program}: {where}{error.strerror or error}", file=sys.stderr)
    except KeyboardInterrupt:
        print(f"{program}: interrupted", file=sys.stderr)
        return INTERRUPTED
    finally:
        # A caller in the same process (a test, a notebook) gets its own handlers back.
        for number, handler in previous.items():
            if handler is not None:
                signal.signal(number, handler)
    return FAILED
