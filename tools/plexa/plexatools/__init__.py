# SPDX-License-Identifier: MIT
"""Tools around plexa's results: plexa-stats reads a trace, plexa-sweep runs replications.

From Python (docs/reference/plexatools.md):

    import plexatools
    run = plexatools.read_trace("run.trace", warmup=1000)
    run.nodes, run.events, run.throughput
    sweep = plexatools.run_sweep(n=[100, 200], s=10000, seeds=5)
    sweep.runs, sweep.summary
    fig = plexatools.messages_figure(plexatools.read_trace("run.trace", charts=True))
"""
from .api import (EventRow, NodeRow, RunRow, Sweep, SummaryRow, TracedRun, TracedRunRow,
                  TracedSummaryRow, messages_figure, pandas_available, queue_length_figure,
                  read_trace, run_sweep, sweep_figure, utilisation_figure, warmup_figure)
from .cli import ToolError
from .plexa_output import TraceError
from .sweep_grid import GridError

__all__ = ["read_trace", "TracedRun", "run_sweep", "Sweep", "EventRow", "NodeRow", "RunRow",
           "SummaryRow", "TracedRunRow", "TracedSummaryRow", "queue_length_figure",
           "utilisation_figure", "messages_figure", "warmup_figure", "sweep_figure",
           "pandas_available", "TraceError", "GridError", "ToolError"]
