# SPDX-License-Identifier: MIT
"""The sweep's chart: the mean count against the swept argument, a line for each
combination of the other swept arguments, with the confidence intervals as error bars."""
import textwrap

from . import charts
from .sweep_grid import KEYS, NAMES
from .sweep_tables import level_text

# Beyond this many x values, matplotlib's own ticks read better than one at every value.
TICKS_AT_VALUES = 12


def x_key(grid, asked):
    """The key along the x axis: the one asked for, else the first that varies, else -n."""
    if asked:
        return asked
    varying = grid.varying
    return varying[0] if varying else KEYS[0]


def seeds_text(seeds):
    """The seeds in a few words: a run of consecutive seeds as its ends."""
    if len(seeds) == 1:
        return f"seed {seeds[0]}"
    if seeds == list(range(seeds[0], seeds[0] + len(seeds))):
        return f"seeds {seeds[0]} to {seeds[-1]}"
    if len(seeds) <= 6:
        return "seeds " + ", ".join(map(str, seeds))
    return f"{len(seeds)} seeds from {seeds[0]}"


def draw(path, size, grid, summaries, along, level):
    others = [key for key in grid.varying if key != along]
    fixed = [key for key in KEYS if key != along and key not in others]
    lines = {}
    for each in summaries:
        lines.setdefault(tuple(getattr(each.point, key) for key in others), []).append(each)
    fig, axes = charts.figure(size)
    for combination, points in lines.items():
        points = sorted((each for each in points if each.estimate.mean is not None),
                        key=lambda each: getattr(each.point, along))
        label = ", ".join(f"-{key} {value}" for key, value in zip(others, combination))
        xs = [getattr(each.point, along) for each in points]
        (line,) = axes.plot(xs, [each.estimate.mean for each in points], marker="o",
                            markersize=4, linewidth=1.4, label=label or None)
        bounded = [each for each in points if each.estimate.half_width is not None]
        if bounded:
            axes.errorbar([getattr(each.point, along) for each in bounded],
                          [each.estimate.mean for each in bounded],
                          yerr=[each.estimate.half_width for each in bounded], fmt="none",
                          ecolor=line.get_color(), elinewidth=1, capsize=4)
    values = sorted(grid.lists[along])
    if len(values) <= TICKS_AT_VALUES:
        axes.set_xticks(values)
    axes.set_xlabel(f"{NAMES[along]} (-{along})")
    axes.set_ylabel("messages processed (mean)")
    setting = ", ".join(f"{NAMES[key]} {grid.lists[key][0]}" for key in fixed)
    runs = f"{len(grid.seeds)} run{'s' if len(grid.seeds) > 1 else ''} a point"
    title = (f"plexa: messages processed against {NAMES[along]}",
             "; ".join(filter(None, (setting, f"{seeds_text(grid.seeds)} ({runs})"))),
             f"error bars: the {level_text(level)} confidence interval of the mean")
    # Wrapped to the figure's width, at about 8.5 pixels a character of this font size.
    width = max(20, int(size[0] / 8.5))
    axes.set_title("\n".join(textwrap.fill(line, width) for line in title), fontsize=10)
    if others:
        axes.legend(fontsize=8)
    charts.save(fig, path)
