# SPDX-License-Identifier: MIT
"""Tools around plexa's results: plexa-stats reads a trace, plexa-sweep runs replications.

From Python (docs/reference/plexatools.md):

    import plexatools
    run = plexatools.read_trace("run.trace", warmup=1000)
    run.nodes, run.events, run.throughput
    sweep = plexatools.run_sweep(n=[100, 200], s=10000, seeds=5)
    sweep.runs, sweep.summary
"""
from .api import (EventRow, NodeRow, RunRow, Sweep, SummaryRow, TracedRun, pandas_available,
                  read_trace, run_sweep)
from .cli import ToolError
from .plexa_output import TraceError
from .sweep_grid import GridError

__all__ = ["read_trace", "TracedRun", "run_sweep", "Sweep", "EventRow", "NodeRow", "RunRow",
           "SummaryRow", "pandas_available", "TraceError", "GridError", "ToolError"]
