# SPDX-License-Identifier: MIT
"""A sweep's runs as shell command lines for a batch system (a Slurm job array, GNU
parallel), one a run, and the files each leaves for --collect.

Each line runs plexa with its output and its error output in files named by the run, and
then records plexa's exit status in a third file. The status file is written last, so that
its presence says the run ended; a run cut short (a time limit, a lost node) leaves none.
"""
from __future__ import annotations

import os
import shlex
from typing import IO, Iterable

from .sweep_grid import Run

DEFAULT_OUTPUTS = "runs"
# The files of one run: plexa's standard output, its standard error, the exit status.
SUFFIXES = (".out", ".err", ".status")


def output_base(directory: str, run: Run) -> str:
    """The path of a run's files less their suffix, such as runs/n500-s1000000-p1000-r3:
    the run's own values, so that the names do not depend on the grid's order."""
    point = run.point
    return os.path.join(directory, f"n{point.n}-s{point.s}-p{point.p}-r{run.seed}")


def command_line(plexa: str, run: Run, directory: str) -> str:
    """The shell command line that runs `run` and leaves its three files in directory."""
    out, err, status = (shlex.quote(output_base(directory, run) + suffix)
                        for suffix in SUFFIXES)
    return (f"{shlex.quote(plexa)} {' '.join(run.argv())} > {out} 2> {err}; "
            f"echo $? > {status}")


def write_commands(stream: IO[str], plexa: str, runs: Iterable[Run], directory: str) -> int:
    """Writes a command line for each run, in grid order; how many were written."""
    written = 0
    for run in runs:
        stream.write(command_line(plexa, run, directory) + "\n")
        written += 1
    return written
