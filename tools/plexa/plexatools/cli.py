# SPDX-License-Identifier: MIT
"""What both tools do at their edges: output files written whole or not at all, and errors
told in one line on standard error with a status that says what went wrong."""
import argparse
import contextlib
import os
import sys
from pathlib import Path

from .charts import ChartsUnavailable
from .plexa_output import TraceError

# Exit statuses: 0 done; 1 bad input, a failed run or a file that could not be written;
# 2 a usage error (argparse's own); 130 interrupted.
FAILED = 1


def version(program):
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

    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(option_strings, dest, nargs=0, help="show the version and exit")

    def __call__(self, parser, namespace, values, option_string=None):
        print(version(parser.prog))
        parser.exit()


def add_version(parser):
    parser.add_argument("--version", action=_Version)


def field(value, decimals=None):
    """A CSV field: empty for a value that does not exist (None), a number with the given
    decimals, or the value as it stands."""
    if value is None:
        return ""
    return f"{value:.{decimals}f}" if decimals is not None else str(value)


class ToolError(Exception):
    """A failure to report as it stands, without a traceback."""


@contextlib.contextmanager
def output_file(path, newline=""):
    """A text file to write, "-" being standard output. A file is written under a temporary
    name and renamed when the block ends without an error, so that an interrupted or failed
    run leaves no partial file that looks complete."""
    if path == "-":
        yield sys.stdout
        sys.stdout.flush()
        return
    partial = f"{path}.partial"
    try:
        try:
            stream = open(partial, "w", newline=newline, encoding="utf-8")
        except OSError as error:
            raise ToolError(f"{path}: cannot write: {error.strerror or error}")
        with stream:
            yield stream
        os.replace(partial, path)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def run(program, main, argv=None):
    """Runs main(argv) and turns its failures into a message and an exit status."""
    try:
        return main(sys.argv[1:] if argv is None else argv) or 0
    except (ToolError, TraceError, ChartsUnavailable) as error:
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
        return 130
    return FAILED
