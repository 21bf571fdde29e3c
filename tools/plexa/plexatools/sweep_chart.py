# SPDX-License-Identifier: MIT
"""The sweep's chart: the mean count against the swept argument (the throughput, messages a
time unit, when the swept argument is the stop time), a line for each combination of the
other swept arguments, with the confidence intervals as error bars."""
from __future__ import annotations

from typing import Any, Sequence

from . import charts
from .provenance import Provenance
from .sweep_grid import KEYS, NAMES
from .sweep_tables import level_text

# Beyond this many x values, matplotlib's own ticks read better than one at every value.
TICKS_AT_VALUES = 12
UNITS = {"n": "", "s": ", time units", "p": ", time units"}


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


def precision_text(summaries: Sequence[Any], level: float) -> str:
    """The widest interval relative to its mean, as the chart's reader needs it to judge
    the differences between points."""
    ratios = [each.estimate.half_width / abs(each.estimate.mean) for each in summaries
              if each.estimate.half_width is not None and each.estimate.mean]
    if not ratios:
        return f"{level_text(level)} intervals: none (fewer than 2 runs, or means of 0)"
    percent = max(ratios) * 100
    return (f"error bars: {level_text(level)} interval of the mean, half-width ≤ "
            f"{percent:.2g}% of the mean" if percent < 100 else
            f"error bars: {level_text(level)} interval of the mean, half-width ≤ "
            f"{percent:.0f}% of the mean")


def sweep_figure(size: tuple[int, int], grid: Any, summaries: Sequence[Any], along: str,
                 level: float, provenance: Provenance | None = None, log_x: bool = False,
                 log_y: bool = False) -> Any:
    """The Figure of a sweep: each grid point's mean count (over the stop time, the
    throughput, when `along` is "s"; points with a stop time of 0 or less have none) against
    the key `along`, with its interval at `level` as an error bar; a line for each
    combination of the other varying keys."""
    others = [key for key in grid.varying if key != along]
    fixed = [key for key in KEYS if key != along and key not in others]
    throughput = along == "s"
    lines: dict[tuple[int, ...], list[Any]] = {}
    for each in summaries:
        lines.setdefault(tuple(getattr(each.point, key) for key in others), []).append(each)
    fig, axes = charts.figure(size)
    for combination, points in lines.items():
        points = sorted((each for each in points if each.estimate.mean is not None
                         and (not throughput or each.point.s > 0)),
                        key=lambda each: getattr(each.point, along))
        label = ", ".join(f"-{key} {value}" for key, value in zip(others, combination))

        def scale(each: Any) -> float:
            return float(each.point.s) if throughput else 1.0
        xs = [getattr(each.point, along) for each in points]
        (line,) = axes.plot(xs, [each.estimate.mean / scale(each) for each in points],
                            marker="o", markersize=4, linewidth=1.4, label=label or None)
        bounded = [each for each in points if each.estimate.half_width is not None]
        if bounded:
            axes.errorbar([getattr(each.point, along) for each in bounded],
                          [each.estimate.mean / scale(each) for each in bounded],
                          yerr=[each.estimate.half_width / scale(each) for each in bounded],
                          fmt="none", ecolor=line.get_color(), elinewidth=1, capsize=4)
    values = sorted(grid.lists[along])
    charts.log_scales(axes, log_x, log_y)
    if len(values) <= TICKS_AT_VALUES and not log_x:
        axes.set_xticks(values)
    axes.set_xlabel(f"{NAMES[along]} (-{along}{UNITS[along]})")
    if throughput:
        axes.set_ylabel("throughput (messages processed a time unit, mean)")
        what = "throughput"
    else:
        axes.set_ylabel("messages processed (mean)")
        what = "messages processed"
    setting = ", ".join(f"{NAMES[key]} {grid.lists[key][0]}" for key in fixed)
    runs = f"{len(grid.seeds)} run{'s' if len(grid.seeds) > 1 else ''} a point"
    title = (f"plexa: {what} against {NAMES[along]}",
             "; ".join(filter(None, (setting, f"{seeds_text(grid.seeds)} ({runs})"))),
             precision_text(summaries, level))
    axes.set_title(charts.wrap(title, size[0]), fontsize=10)
    if others:
        axes.legend(fontsize=8)
    return charts.finish(fig, provenance.caption() if provenance else [])
