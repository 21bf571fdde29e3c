# SPDX-License-Identifier: MIT
"""plexa-stats' written results: the events CSV, the per-node CSV and the text summary."""
from .cli import field
from .trace import EVENT_NAMES, PROCESS, SEND

EVENT_COLUMNS = ("time", "node", "event", "destination", "until", "queue")
NODE_COLUMNS = ("node", "processed", "busy_time", "utilisation", "longest_queue", "mean_queue",
                "started", "queued", "mean_wait", "longest_wait", "waiting_at_end")


class EventWriter:
    """One CSV row an event, written as the events arrive. destination is filled for a send;
    until is the end of a processing, or a sent message's arrival; queue is the node's work
    queue length after the event. Fields that do not apply are empty."""

    def __init__(self, stream, statistics):
        self._write = stream.write
        self._queue = statistics.queue_length
        self._rows = []
        self._write(",".join(EVENT_COLUMNS) + "\n")

    def add(self, line, time, node, kind, destination, until):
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

    def flush(self):
        self._write("".join(self._rows))
        self._rows.clear()


def write_nodes(stream, statistics):
    stream.write(",".join(NODE_COLUMNS) + "\n")
    s = statistics
    for node in range(1, s.nodes + 1):
        started = s.started[node]
        stream.write(",".join((
            str(node), str(s.processed[node]), str(s.busy[node]),
            field(s.utilisation(node), 6), str(s.queue_longest[node]),
            field(s.mean_queue(node), 6), str(started), str(s.queued[node]),
            field(s.mean_wait(node), 3), str(s.wait_longest[node]) if started else "",
            str(s.queue_length[node]))) + "\n")


def summary(statistics, reader, top):
    """The run on one screen: its parameters, the totals, and the busiest nodes."""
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
    counts = s.event_counts
    lines.append("Events                " + ", ".join(
        f"{EVENT_NAMES[kind]} {counts[kind]}" for kind in range(1, 7)))
    lines.append(f"At the stop           {s.processing_at_end()} messages processing, "
                 f"{s.waiting_at_end()} waiting in work queues, {s.sent - s.arrived} travelling")
    nodes = range(1, s.nodes + 1)
    if s.nodes and s.span:
        utilisations = [s.utilisation(node) for node in nodes]
        low = min(nodes, key=lambda node: (utilisations[node - 1], node))
        high = max(nodes, key=lambda node: (utilisations[node - 1], -node))
        lines.append(f"Utilisation           mean {sum(utilisations) / s.nodes:.3f}, lowest "
                     f"{utilisations[low - 1]:.3f} (node {low}), highest "
                     f"{utilisations[high - 1]:.3f} (node {high})")
    elif s.nodes:
        lines.append("Utilisation           none: the run has no length (stop time 0 or less)")
    started = sum(s.started)
    if started:
        longest = max(nodes, key=lambda node: (s.wait_longest[node], -node))
        lines.append(f"Wait in work queues   mean {sum(s.wait_total) / started:.1f} over "
                     f"{started} messages, {sum(s.queued)} of them queued; longest "
                     f"{s.wait_longest[longest]} (node {longest})")
    if s.nodes:
        deepest = max(nodes, key=lambda node: (s.queue_longest[node], -node))
        idle = sum(1 for node in nodes if not s.processed[node])
        lines.append(f"Longest work queue    {s.queue_longest[deepest]} (node {deepest})")
        lines.append(f"Unproductive nodes    {idle} (processed no message)")
        busiest = s.busiest(top)
        lines += ["", f"Busiest nodes (by busy time), {len(busiest)} of {s.nodes}:",
                  "    node  processed  busy time  utilisation  longest queue  mean wait  "
                  "longest wait"]
        for node in busiest:
            utilisation = s.utilisation(node)
            mean_wait = s.mean_wait(node)
            lines.append(
                f"{node:8}  {s.processed[node]:9}  {s.busy[node]:9}  "
                f"{'-' if utilisation is None else f'{utilisation:.3f}':>11}  "
                f"{s.queue_longest[node]:13}  "
                f"{'-' if mean_wait is None else f'{mean_wait:.1f}':>9}  "
                f"{s.wait_longest[node] if s.started[node] else '-':>12}")
    return "\n".join(lines) + "\n"
