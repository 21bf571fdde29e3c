# SPDX-License-Identifier: MIT
"""What a traced run of a sweep measures besides its count, from the statistics plexa-stats
gathers (node_statistics.RunStatistics), over the window from the warm-up W to the stop
time S:

    throughput                messages processed within the window / (S - W)
    mean_utilisation          the nodes' busy time within the window / (nodes × (S - W)),
                              the mean over all nodes of each one's utilisation
    mean_wait                 the mean wait in a work queue of the messages whose wait
                              ended (their processing began) within the window
    time_mean_queue_per_node  the work queues' length integrated over the window, divided
                              by nodes × (S - W): the mean over nodes of each queue's
                              time-weighted mean length
    longest_queue             the longest any work queue was within the window

A figure that does not exist for a run (a window of no length, no nodes, no wait that
ended) is None, and such a run is left out of that figure's summary.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, Iterable, List, NamedTuple, Optional, Sequence, Tuple

from .cli import field
from .confidence import Estimate
from .node_statistics import RunStatistics

if TYPE_CHECKING:
    from .sweep_tables import PointSummary


class Responses(NamedTuple):
    throughput: Optional[float]
    mean_utilisation: Optional[float]
    mean_wait: Optional[float]
    time_mean_queue_per_node: Optional[float]
    longest_queue: Optional[int]


NAMES = Responses._fields

# The summary's columns of each figure, after its name and an underscore.
SUMMARY_STATISTICS = ("runs", "mean", "sd", "half_width", "ci_low", "ci_high")
SUMMARY_COLUMNS = tuple(f"{name}_{statistic}" for name in NAMES for statistic in SUMMARY_STATISTICS)

# The summary's decimals: the figures are fractions of a message or of a time unit.
DECIMALS = 6


def figures(s: RunStatistics) -> Responses:
    """The Responses of a run whose RunStatistics have been finished."""
    window = s.window
    nodes = s.nodes
    busy = area = waited = processed = longest = 0
    row = s.node_row
    for node in range(1, s.known + 1):
        each = row(node)
        processed += each.processed
        busy += each.busy
        area += each.queue_area
        waited += each.wait_total
        if each.queue_longest > longest:
            longest = each.queue_longest
    ended = s.waits_ended
    capacity = nodes * window
    return Responses(
        throughput=processed / window if window else None,
        mean_utilisation=busy / capacity if capacity else None,
        mean_wait=waited / ended if ended else None,
        time_mean_queue_per_node=area / capacity if capacity else None,
        longest_queue=longest if capacity else None)


def run_fields(responses: Optional[Responses]) -> Tuple[str, ...]:
    """The runs CSV's fields of a run: each figure as Python writes it (every digit kept),
    empty where it does not exist or the run failed."""
    if responses is None:
        return ("",) * len(NAMES)
    return tuple(field(value) for value in responses)


def estimates(runs: Iterable[Responses], level: float) -> List[Estimate]:
    """An Estimate of each figure over the runs that have it."""
    runs = list(runs)
    return [Estimate([value for value in (each[place] for each in runs) if value is not None],
                     level) for place in range(len(NAMES))]


def summary_fields(found: Sequence[Estimate]) -> Tuple[str, ...]:
    """The summary CSV's fields of one grid point, in SUMMARY_COLUMNS' order."""
    fields: List[str] = []
    for e in found:
        fields += [str(e.count)] + [field(value, DECIMALS) for value in (
            e.mean, e.sd, e.half_width, e.low, e.high)]
    return tuple(fields)


def table(summaries: Sequence[PointSummary], level: float) -> str:
    """The figures of each grid point as aligned text, a row a point and figure, "-" where
    a value needs more runs with the figure than the point has."""
    # Here rather than at the top: sweep_tables imports this module.
    from .sweep_tables import aligned, level_text
    rows: List[Tuple[str, ...]] = [("n", "s", "p", "response", "runs", "mean", "sd",
                                    f"{level_text(level)} CI low", "high")]
    for each in summaries:
        point = each.point
        for name, e in zip(NAMES, each.responses or ()):
            rows.append(tuple(text or "-" for text in (
                str(point.n), str(point.s), str(point.p), name, str(e.count),
                *(field(value, DECIMALS) for value in (e.mean, e.sd, e.low, e.high)))))
    lines = aligned(rows)
    lines.append("")
    lines.append(f"Each response's mean over the successful runs that have it, with its "
                 f"{level_text(level)} confidence interval by Student's t;")
    lines.append("time_mean_queue_per_node is the work queues' length averaged over the "
                 "nodes and over the time from the warm-up to the stop time.")
    return "\n".join(lines) + "\n"

