# SPDX-License-Identifier: MIT
"""plexa-stats' charts: work-queue length over time for the busiest nodes, utilisation
across the nodes, messages processed over simulated time, and with an automatic warm-up the
series MSER-5 cut. Each is a matplotlib Figure made by a function of its own; draw_all saves
them as PNG files."""
from __future__ import annotations

import os
from typing import Any, Sequence

from . import charts
from .provenance import Provenance
from .warmup import MSER_BATCH

CHART_FILES = ("queue_length.png", "utilisation.png", "messages.png")
WARMUP_FILE = "warmup.png"
BAR = "#4c72b0"
MEAN = "#c44e52"
# The warm-up chart's moving average spans this many of MSER-5's batches.
AVERAGE_BATCHES = 5


def draw_all(statistics: Any, directory: str, size: tuple[int, int], top: int,
             provenance: Provenance | None = None, choice: Any = None, log_x: bool = False,
             log_y: bool = False) -> list[str]:
    """Writes the charts into directory (made if missing), warmup.png too when `choice`,
    MSER-5's WarmupChoice, is given; returns their paths."""
    os.makedirs(directory, exist_ok=True)
    scales = {"log_x": log_x, "log_y": log_y}
    figures = [queue_length_figure(statistics, size, top, provenance, **scales),
               utilisation_figure(statistics, size, provenance, **scales),
               messages_figure(statistics, size, provenance, **scales)]
    names = list(CHART_FILES)
    if choice is not None:
        figures.append(warmup_figure(statistics, size, choice, provenance, **scales))
        names.append(WARMUP_FILE)
    metadata = provenance.png_metadata() if provenance else None
    paths = [os.path.join(directory, name) for name in names]
    for fig, path in zip(figures, paths):
        charts.save(fig, path, metadata)
    return paths


def _run_name(statistics: Any) -> str:
    return f"plexa {statistics.header.arguments()}"


def _caption(provenance: Provenance | None) -> list[str]:
    return provenance.caption() if provenance else []


def _no_data(axes: Any, text: str) -> None:
    axes.text(0.5, 0.5, text, transform=axes.transAxes, ha="center", va="center")


def _time_axis(axes: Any, s: Any, log_x: bool) -> None:
    """The run's time on x; on a log scale it starts at the first interval's end, since
    time 0 has no place there."""
    if log_x:
        axes.set_xscale("log")
        axes.set_xlim(max(1, min(s.interval, s.span)), s.span)
    else:
        axes.set_xlim(0, s.span)
        # Times as they are, not over a "1e6" offset the reader has to apply.
        axes.ticklabel_format(axis="x", style="plain", useOffset=False)


def _spread_limits(values: Sequence[float], floor: float) -> tuple[float, float] | None:
    """A y range that shows the values' variation: their least to their greatest with a
    margin of a tenth of the spread (2% of the value when they are all equal), not below
    floor; None without values."""
    if not values:
        return None
    low, high = min(values), max(values)
    margin = (high - low) / 10 or abs(high) * 0.02 or 0.01
    return max(low - margin, floor), high + margin


def _window(s: Any) -> str:
    return f"time {max(s.warmup, 0)} to {s.span}"


def queue_length_figure(statistics: Any, size: tuple[int, int], top: int,
                        provenance: Provenance | None = None, log_x: bool = False,
                        log_y: bool = False) -> Any:
    """The work-queue length of the `top` busiest nodes (by busy time after the warm-up)
    over the whole run, a row a node, the busiest at the top, sharing the time axis and the
    length scale, the warm-up marked."""
    s = statistics
    busiest = s.busiest(top) if s.span else []
    width = s.queue_interval
    title = (f"Work-queue length of the {len(busiest)} busiest nodes, mean over each {width} "
             f"time units, time 0 to {s.span}\n{_run_name(s)}")
    if not busiest:
        fig, axes = charts.figure(size)
        _no_data(axes, "no nodes, or a run of no length")
        axes.set_title(title)
        return charts.finish(fig, _caption(provenance))
    fig, rows = charts.figure(size, rows=len(busiest))
    series = [s.queue_series_of(node) for node in busiest]
    highest = max(max(values) for values in series) or 1
    for axes, node, values in zip(rows, busiest, series):
        edges = [min(index * width, s.span) for index in range(len(values) + 1)]
        axes.stairs(values, edges, fill=True, color=BAR)
        if not (log_y and charts.log_y(axes, [v for each in series for v in each])):
            axes.set_ylim(0, highest * 1.1)
        charts.mark_warmup(axes, s.warmup, label=False)
        axes.text(0.995, 0.92, f"node {node}: utilisation {s.utilisation(node):.3f}, longest "
                  f"queue {s.node_row(node).queue_longest} ({_window(s)})",
                  transform=axes.transAxes, ha="right", va="top", fontsize="small")
    _time_axis(rows[0], s, log_x)
    if s.warmup > 0:
        title += f"; warm-up to time {s.warmup} shaded"
    rows[0].set_title(title)
    rows[-1].set_xlabel("simulated time (time units)")
    fig.supylabel("messages waiting")
    return charts.finish(fig, _caption(provenance))


def utilisation_figure(statistics: Any, size: tuple[int, int],
                       provenance: Provenance | None = None, log_x: bool = False,
                       log_y: bool = False) -> Any:
    """Each node's utilisation over the statistics' window (the warm-up left out), with the
    mean over the nodes; the y axis spans the values, not 0 to 1."""
    s = statistics
    fig, axes = charts.figure(size)
    if s.nodes and s.window:
        # The nodes without an event, all at 0, are one step after the last with one.
        shown = s.nodes if s.nodes <= 200 else s.known
        nodes = list(range(1, shown + 1))
        values = [s.utilisation(node) for node in nodes]
        if s.nodes <= 200:
            axes.bar(nodes, values, width=0.8, color=BAR)
        else:
            edges = [node - 0.5 for node in nodes] + [shown + 0.5]
            if shown < s.nodes:
                values.append(0.0)
                edges.append(s.nodes + 0.5)
            axes.stairs(values, edges, fill=True, color=BAR)
        mean = sum(values) / s.nodes
        axes.axhline(mean, color=MEAN, linewidth=1, label=f"mean {mean:.3f}")
        axes.legend(loc="upper right", fontsize="small")
        if log_x:
            axes.set_xscale("log")
        axes.set_xlim(0.5, s.nodes + 0.5)
        if not (log_y and charts.log_y(axes, values)):
            limits = _spread_limits(values, 0.0)
            if limits:
                axes.set_ylim(*limits)
    else:
        _no_data(axes, "no nodes, or a run of no length")
    axes.set_title(f"Utilisation of each node, {_window(s)}\n{_run_name(s)}")
    axes.set_xlabel("node")
    axes.set_ylabel(f"fraction of {_window(s)} spent processing")
    return charts.finish(fig, _caption(provenance))


def messages_figure(statistics: Any, size: tuple[int, int],
                    provenance: Provenance | None = None, log_x: bool = False,
                    log_y: bool = False) -> Any:
    """Throughput over the whole run: the messages processed in each interval over its
    length (so that a last interval cut short by the stop reads true), the warm-up marked
    and the mean throughput of the statistics' window as a line over it."""
    s = statistics
    fig, axes = charts.figure(size)
    width = s.interval
    counts = list(s.processed_series)
    edges = [min(index * width, s.span) for index in range(len(counts) + 1)]
    rates = [count / (edges[i + 1] - edges[i]) for i, count in enumerate(counts)
             if edges[i + 1] > edges[i]]
    if s.span and rates:
        # No baseline: the line's ends would drop to 0, far below a range that starts above.
        axes.stairs(rates, edges[:len(rates) + 1], color=BAR, linewidth=1.2, baseline=None,
                    label=f"in each interval of {width} time units")
        start = max(s.warmup, 0)
        mean = sum(s.processed) / s.window if s.window else 0.0
        axes.hlines(mean, start, s.span, color=MEAN, linewidth=1.4,
                    label=f"mean {mean:.4g} a time unit, {_window(s)}")
        charts.mark_warmup(axes, s.warmup)
        _time_axis(axes, s, log_x)
        if not (log_y and charts.log_y(axes, rates + [mean])):
            limits = _spread_limits(rates + [mean], 0.0)
            if limits:
                axes.set_ylim(*limits)
        axes.legend(loc="best", fontsize="small", framealpha=0.9)
    else:
        _no_data(axes, "a run of no length")
    axes.set_title(f"Messages processed a time unit, time 0 to {s.span}\n{_run_name(s)}")
    axes.set_xlabel("simulated time (time units)")
    axes.set_ylabel("messages processed per time unit")
    return charts.finish(fig, _caption(provenance))


def moving_average(values: Sequence[float], span: int) -> list[float]:
    """The mean of each value and the span - 1 before it (fewer at the start)."""
    result, total = [], 0.0
    for index, value in enumerate(values):
        total += value
        if index >= span:
            total -= values[index - span]
        result.append(total / min(index + 1, span))
    return result


def warmup_figure(statistics: Any, size: tuple[int, int], choice: Any,
                  provenance: Provenance | None = None, log_x: bool = False,
                  log_y: bool = False) -> Any:
    """The series MSER-5 chose the warm-up from (the messages processed in each whole
    interval of `choice.interval` time units), its moving average and the cut; `choice` is
    steady_state's WarmupChoice."""
    s = statistics
    fig, axes = charts.figure(size)
    width = choice.interval
    counts = list(choice.counts)
    if counts:
        edges = [index * width for index in range(len(counts) + 1)]
        axes.stairs(counts, edges, color=BAR, linewidth=1, baseline=None,
                    label=f"messages processed in each {width} time units")
        span = AVERAGE_BATCHES * MSER_BATCH
        centres = [(index + 0.5) * width for index in range(len(counts))]
        axes.plot(centres, moving_average(counts, span), color="#55a868", linewidth=1.6,
                  label=f"moving average over {span} intervals")
        if choice.time:
            kept = counts[choice.time // width:]
            mean = sum(kept) / len(kept)
            axes.hlines(mean, choice.time, edges[-1], color=MEAN, linewidth=1.4,
                        label=f"mean after the cut {mean:.4g}")
        charts.mark_warmup(axes, choice.time)
        if log_x:
            axes.set_xscale("log")
            axes.set_xlim(width, edges[-1])
        else:
            axes.set_xlim(0, edges[-1])
            axes.ticklabel_format(axis="x", style="plain", useOffset=False)
        if not (log_y and charts.log_y(axes, counts)):
            limits = _spread_limits(counts, 0.0)
            if limits:
                axes.set_ylim(*limits)
        axes.legend(loc="best", fontsize="small", framealpha=0.9)
    else:
        _no_data(axes, "no whole interval")
    if choice.refusal:
        cut = "MSER-5 chose no warm-up: the run is too short"
    else:
        cut = f"MSER-5's warm-up: time 0 to {choice.time}, kept {choice.time} to " \
              f"{choice.intervals * width}"
    axes.set_title(f"Warm-up: {cut}\n{_run_name(s)}")
    axes.set_xlabel("simulated time (time units)")
    axes.set_ylabel(f"messages processed in {width} time units")
    return charts.finish(fig, _caption(provenance))
