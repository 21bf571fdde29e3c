# SPDX-License-Identifier: MIT
"""The sweep's chart: the mean count against the swept argument (the throughput, messages a
time unit, when the swept argument is the stop time), a line for each combination of the
other swept arguments, with the confidence intervals as error bars."""
from __future__ import annotations

from typing import Any, Sequence

from . import charts
from . import responses
from .confidence import Estimate
from .provenance import Provenance
from .sweep_grid import KEYS, NAMES
from .sweep_tables import level_text

# Beyond this many x values, matplotlib's own ticks read better than one at every value.
TICKS_AT_VALUES = 12
UNITS = {"n": "", "s": ", time units", "p": ", time units"}
# What --chart-of can draw besides the count, as the y axis names it.
RESPONSE_LABELS = {
    "throughput": "throughput (messages processed a time unit, mean)",
    "mean_utilisation": "mean utilisation over the nodes (mean)",
    "mean_wait": "mean wait in a work queue (time units, mean)",
    "time_mean_queue_per_node": "time-weighted mean queue length a node (mean)",
    "longest_queue": "longest work queue (messages, mean)",
}
COUNT = "count"


def x_key(grid: Any, asked: str | None) -> str:
    """The key along the x axis: the one asked for, else the first that varies, else -n."""
    if asked:
        return asked
    varying = grid.varying
    return varying[0] if varying else KEYS[0]


def seeds_text(seeds: Sequence[int]) -> str:
    """The seeds in a few words: a run of consecutive seeds as its ends."""
    if len(seeds) == 1:
        return f"seed {seeds[0]}"
    if list(seeds) == list(range(seeds[0], seeds[0] + len(seeds))):
        return f"seeds {seeds[0]} to {seeds[-1]}"
    if len(seeds) <= 6:
        return "seeds " + ", ".join(map(str, seeds))
    return f"{len(seeds)} seeds from {seeds[0]}"


def estimate_of(summary: Any, drawn: str) -> Estimate | None:
    """The Estimate a chart of `drawn` (the count, or a response's name) shows of a point."""
    if drawn == COUNT:
        return summary.estimate
    if summary.responses is None:
        return None
    found: Estimate = summary.responses[responses.NAMES.index(drawn)]
    return found


def precision_text(summaries: Sequence[Any], level: float, drawn: str = COUNT) -> str:
    """The widest interval relative to its mean, as the chart's reader needs it to judge
    the differences between points."""
    estimates = [e for e in (estimate_of(each, drawn) for each in summaries) if e is not None]
    ratios = [e.half_width / abs(e.mean) for e in estimates
              if e.half_width is not None and e.mean]
    if not ratios:
        return f"{level_text(level)} intervals: none (fewer than 2 runs, or means of 0)"
    percent = max(ratios) * 100
    return (f"error bars: {level_text(level)} interval of the mean, half-width ≤ "
            f"{percent:.2g}% of the mean" if percent < 100 else
            f"error bars: {level_text(level)} interval of the mean, half-width ≤ "
            f"{percent:.0f}% of the mean")


def sweep_figure(size: tuple[int, int], grid: Any, summaries: Sequence[Any], along: str,
                 level: float, provenance: Provenance | None = None, log_x: bool = False,
                 log_y: bool = False, drawn: str = COUNT, warmup: int = 0) -> Any:
    """The Figure of a sweep: each grid point's mean count (over the stop time, the
    throughput, when `along` is "s"; points with a stop time of 0 or less have none), or
    the mean of the response `drawn` of a sweep with --responses, against the key `along`,
    with its interval at `level` as an error bar; a line for each combination of the other
    varying keys; a response's window starts at `warmup`, as the title says."""
    others = [key for key in grid.varying if key != along]
    fixed = [key for key in KEYS if key != along and key not in others]
    throughput = along == "s" and drawn == COUNT

    def shown(each: Any) -> Any:  # an Estimate whose mean the filter below has made sure of
        found = estimate_of(each, drawn)
        assert found is not None
        return found
    lines: dict[tuple[int, ...], list[Any]] = {}
    for each in summaries:
        lines.setdefault(tuple(getattr(each.point, key) for key in others), []).append(each)
    fig, axes = charts.figure(size)
    for combination, points in lines.items():
        points = sorted((each for each in points if estimate_of(each, drawn) is not None
                         and shown(each).mean is not None
                         and (not throughput or each.point.s > 0)),
                        key=lambda each: getattr(each.point, along))
        label = ", ".join(f"-{key} {value}" for key, value in zip(others, combination))

        def scale(each: Any) -> float:
            return float(each.point.s) if throughput else 1.0
        xs = [getattr(each.point, along) for each in points]
        (line,) = axes.plot(xs, [shown(each).mean / scale(each) for each in points],
                            marker="o", markersize=4, linewidth=1.4, label=label or None)
        bounded = [each for each in points if shown(each).half_width is not None]
        if bounded:
            axes.errorbar([getattr(each.point, along) for each in bounded],
                          [shown(each).mean / scale(each) for each in bounded],
                          yerr=[shown(each).half_width / scale(each) for each in bounded],
                          fmt="none", ecolor=line.get_color(), elinewidth=1, capsize=4)
    values = sorted(grid.lists[along])
    charts.log_scales(axes, log_x, log_y)
    if len(values) <= TICKS_AT_VALUES:
        # At the values swept, on a log axis too, where powers of ten alone say little.
        axes.set_xticks(values, [str(value) for value in values])
        axes.minorticks_off()
    axes.set_xlabel(f"{NAMES[along]} (-{along}{UNITS[along]})")
    if drawn != COUNT:
        axes.set_ylabel(RESPONSE_LABELS[drawn])
        what = drawn.replace("_", " ")
    elif throughput:
        axes.set_ylabel("throughput (messages processed a time unit, mean)")
        what = "throughput"
    else:
        axes.set_ylabel("messages processed (mean)")
        what = "messages processed"
    setting = ", ".join(f"{NAMES[key]} {grid.lists[key][0]}" for key in fixed)
    runs = f"{len(grid.seeds)} run{'s' if len(grid.seeds) > 1 else ''} a point"
    window = (f"measured from time {warmup} to the stop time" if drawn != COUNT and warmup
              else "")
    title = (f"plexa: {what} against {NAMES[along]}",
             "; ".join(filter(None, (setting, window, f"{seeds_text(grid.seeds)} ({runs})"))),
             precision_text(summaries, level, drawn))
    axes.set_title(charts.wrap(title, size[0]), fontsize=10)
    if others:
        axes.legend(fontsize=8)
    return charts.finish(fig, provenance.caption() if provenance else [])
