# SPDX-License-Identifier: MIT
"""plexa-stats' charts: work-queue length over time for the busiest nodes, utilisation
across the nodes, and messages processed over simulated time."""
import os

from . import charts

CHART_FILES = ("queue_length.png", "utilisation.png", "messages.png")


def draw_all(statistics, directory, size, top):
    """Writes the three charts into directory (made if missing); returns their paths."""
    os.makedirs(directory, exist_ok=True)
    paths = [os.path.join(directory, name) for name in CHART_FILES]
    queue_lengths(statistics, paths[0], size, top)
    utilisation(statistics, paths[1], size)
    messages(statistics, paths[2], size)
    return paths


def _run_name(statistics):
    return f"plexa {statistics.header.arguments()}"


def _no_data(axes, text):
    axes.text(0.5, 0.5, text, transform=axes.transAxes, ha="center", va="center")


def queue_lengths(s, path, size, top):
    """One row a node, the busiest at the top, sharing the time axis and the length scale."""
    busiest = s.busiest(top) if s.span else []
    width = s.queue_interval
    title = (f"Work-queue length of the {len(busiest)} busiest nodes, mean over each {width} "
             f"time units\n{_run_name(s)}")
    if not busiest:
        fig, axes = charts.figure(size)
        _no_data(axes, "no nodes, or a run of no length")
        axes.set_title(title)
        charts.save(fig, path)
        return
    fig, rows = charts.figure(size, rows=len(busiest))
    series = [s.queue_series_of(node) for node in busiest]
    highest = max(max(values) for values in series) or 1
    for axes, node, values in zip(rows, busiest, series):
        edges = [min(index * width, s.span) for index in range(len(values) + 1)]
        axes.stairs(values, edges, fill=True, color="#4c72b0")
        axes.set_ylim(0, highest * 1.1)
        axes.text(0.995, 0.92, f"node {node}: utilisation {s.utilisation(node):.3f}, longest "
                  f"queue {s.node_row(node).queue_longest}", transform=axes.transAxes, ha="right",
                  va="top", fontsize="small")
    rows[0].set_xlim(0, s.span)
    rows[0].set_title(title)
    rows[-1].set_xlabel("simulated time")
    fig.supylabel("messages waiting")
    charts.save(fig, path)


def utilisation(s, path, size):
    fig, axes = charts.figure(size)
    if s.nodes and s.span:
        # The nodes without an event, all at 0, are one step after the last with one.
        shown = s.nodes if s.nodes <= 200 else s.known
        nodes = list(range(1, shown + 1))
        values = [s.utilisation(node) for node in nodes]
        if s.nodes <= 200:
            axes.bar(nodes, values, width=0.8, color="#4c72b0")
        else:
            edges = [node - 0.5 for node in nodes] + [shown + 0.5]
            if shown < s.nodes:
                values.append(0.0)
                edges.append(s.nodes + 0.5)
            axes.stairs(values, edges, fill=True, color="#4c72b0")
        mean = sum(values) / s.nodes
        axes.axhline(mean, color="#c44e52", linewidth=1, label=f"mean {mean:.3f}")
        axes.legend(loc="upper right", fontsize="small")
        axes.set_xlim(0.5, s.nodes + 0.5)
        axes.set_ylim(0, 1)
    else:
        _no_data(axes, "no nodes, or a run of no length")
    axes.set_title(f"Utilisation of each node over the run\n{_run_name(s)}")
    axes.set_xlabel("node")
    axes.set_ylabel("fraction of the run spent processing")
    charts.save(fig, path)


def messages(s, path, size):
    fig, axes = charts.figure(size)
    width = s.interval
    counts = list(s.processed_series)
    edges = [min(index * width, s.span) for index in range(len(counts) + 1)]
    if s.span:
        axes.stairs(counts, edges, fill=True, color="#4c72b0", label=f"in each {width} time units")
        axes.set_xlim(0, s.span)
        total = axes.twinx()
        running, cumulative = 0, [0]
        for count in counts:
            running += count
            cumulative.append(running)
        total.plot(edges, cumulative, color="#c44e52", label="in all so far")
        total.set_ylabel("messages processed in all")
        total.set_ylim(bottom=0)
        lines = axes.get_legend_handles_labels()
        more = total.get_legend_handles_labels()
        axes.legend(lines[0] + more[0], lines[1] + more[1], loc="upper left", fontsize="small")
    else:
        _no_data(axes, "a run of no length")
    axes.set_title(f"Messages processed over simulated time\n{_run_name(s)}")
    axes.set_xlabel("simulated time")
    axes.set_ylabel(f"messages processed in {width} time units")
    axes.set_ylim(bottom=0)
    charts.save(fig, path)
