# SPDX-License-Identifier: MIT
"""plexa-stats' written results: the events CSV, the per-node CSV and the text summary."""
from __future__ import annotations

import operator
from itertools import repeat
from typing import TYPE_CHECKING, Callable, Iterable, Protocol, TextIO

from .cli import field
from .trace import EVENT_NAMES, PROCESS, SEND

if TYPE_CHECKING:  # reading imports this module
    from .node_statistics import RunStatistics
    from .reading import TraceInfo


class Writable(Protocol):
    write: Callable[[str], object]

EVENT_COLUMNS = ("time", "node", "event", "destination", "until", "queue")
NODE_COLUMNS = ("node", "processed", "busy_time", "utilisation", "longest_queue", "mean_queue",
                "started", "queued", "mean_wait", "longest_wait", "waiting_at_end")


class EventWriter:
    """One CSV row an event, written as the events arrive. destination is filled for a send;
    until is the end of a processing, or a sent message's arrival; queue is the node's work
    queue length after the event, which on a processed row no longer holds the message that
    begins processing next. Fields that do not apply are empty."""

    def __init__(self, stream: Writable, statistics: RunStatistics) -> None:
        self._write = stream.write
        self._queue = statistics.queue_length
        self._rows: list[str] = []
        self._write(",".join(EVENT_COLUMNS) + "\n")

    def add(self, line: int, time: int, node: int, kind: int, destination: int,
            until: int) -> None:
        name = EVENT_NAMES[kind]
        if not node:
            row = f"{time},,{name},,,\n"
        elif kind == SEND:
            row = f"{time},{node},{name},{destination},{until},{self._queue[node]}\n"
        elif kind == PROCESS:
            row = f"{time},{node},{name},,{until},{self._queue[node]}\n"
        else:
            row = f"{time},{node},{name},,,{self._queue[node]}\n"
        rows = self._rows
        rows.append(row)
        if len(rows) >= 4096:
            self.flush()

    def flush(self) -> None:
        self._write("".join(self._rows))
        self._rows.clear()


def write_nodes(stream: TextIO, statistics: RunStatistics) -> None:
    stream.write(",".join(NODE_COLUMNS) + "\n")
    s = statistics
    for node in range(1, s.nodes + 1):
        row = s.node_row(node)
        stream.write(",".join((
            str(node), str(row.processed), str(row.busy),
            field(s.utilisation(node), 6), str(row.queue_longest),
            field(s.mean_queue(node), 6), str(row.started), str(row.queued),
            field(s.mean_wait(node), 3), str(row.wait_longest) if row.started else "",
            str(row.queue_length))) + "\n")


def summary(statistics: RunStatistics, reader: TraceInfo, top: int,
            steady: Iterable[str] = ()) -> str:
    """The run on one screen: its parameters, the totals, the steady state's lines (the
    warm-up chosen, the throughput by batch means) and the busiest nodes."""
    s = statistics
    h = s.header
    lines = [
        f"plexa run: {h.nodes} nodes, stop time {h.stop_time}, max processing time "
        f"{h.max_processing_time}, seed {h.seed}",
        f"  (plexa {h.arguments()} -t; {reader.lines} lines of trace)",
        "",
        f"Messages processed    {reader.count}",
    ]
    if s.warmup:
        lines[-1] += f" ({sum(s.processed)} of them after the warm-up)"
        lines.append(f"Statistics over       {s.warmup} to {h.stop_time}, after a warm-up of "
                     f"{s.warmup}")
    lines += steady
    counts = s.event_counts
    lines.append("Events                " + ", ".join(
        f"{EVENT_NAMES[kind]} {counts[kind]}" for kind in range(1, 7)))
    lines.append(f"At the stop           {s.processing_at_end()} messages processing, "
                 f"{s.waiting_at_end()} waiting in work queues, {s.sent - s.arrived} travelling")
    # Only the candidates are looked at (RunStatistics.column): the nodes without an event,
    # all alike, may be most of a header's count.
    row = s.node_row
    if s.nodes and s.span:
        def utilisation(node: int) -> float:
            share = s.utilisation(node)
            assert share is not None, "a run with a length has a window after its warm-up"
            return share
        # Node by node, as utilisation() divides, so that the mean is the same to the bit.
        mean = sum(map(operator.truediv, s.busy[1:s.known + 1], repeat(s.window))) / s.nodes
        low, high = s.lowest_node(s.busy), s.highest_node(s.busy)
        lines.append(f"Utilisation           mean {mean:.3f}, lowest "
                     f"{utilisation(low):.3f} (node {low}), highest "
                     f"{utilisation(high):.3f} (node {high})")
    elif s.nodes:
        lines.append("Utilisation           none: the run has no length (stop time 0 or less)")
    started = sum(s.started)
    if started:
        longest = s.highest_node(s.wait_longest)
        lines.append(f"Wait in work queues   mean {sum(s.wait_total) / started:.1f} over the "
                     f"{started} messages that began processing, "
                     f"{started - s.waits_ended} of them at an idle node (wait 0); longest "
                     f"{row(longest).wait_longest} (node {longest})")
    if s.nodes:
        waited = s.waits_ended
        mean_text = f" (mean wait {sum(s.wait_total) / waited:.1f})" if waited else ""
        lines.append(f"Joined work queues    {sum(s.queued)} messages; {waited} began "
                     f"processing after waiting{mean_text}, {s.waiting_at_end()} still waiting at "
                     f"the stop")
    if s.nodes:
        deepest = s.highest_node(s.queue_longest)
        idle = s.nodes - sum(map(bool, s.processed[1:s.known + 1]))
        lines.append(f"Longest work queue    {row(deepest).queue_longest} (node {deepest})")
        lines.append(f"Unproductive nodes    {idle} (processed no message)")
        busiest = s.busiest(top)
        lines += ["", f"Busiest nodes (by busy time), {len(busiest)} of {s.nodes}:",
                  "    node  processed  busy time  utilisation  longest queue  mean wait  "
                  "longest wait"]
        for node in busiest:
            each = row(node)
            used = s.utilisation(node)
            mean_wait = s.mean_wait(node)
            lines.append(
                f"{node:8}  {each.processed:9}  {each.busy:9}  "
                f"{'-' if used is None else f'{used:.3f}':>11}  "
                f"{each.queue_longest:13}  "
                f"{'-' if mean_wait is None else f'{mean_wait:.1f}':>9}  "
                f"{each.wait_longest if each.started else '-':>12}")
    return "\n".join(lines) + "\n"
