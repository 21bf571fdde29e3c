# SPDX-License-Identifier: MIT
"""Each grid point of a sweep against the first, on the seeds both ran successfully: the
paired difference of the counts, and beside it the interval the same runs would give as
independent samples, as CSV and as text for the screen."""
from __future__ import annotations

import csv
from typing import TYPE_CHECKING, List, Optional, Sequence, TextIO, Tuple

from .cli import field
from .paired import Paired, paired_difference
from .sweep_grid import Grid, Point
from .sweep_tables import aligned, level_text

if TYPE_CHECKING:
    from .sweep_tables import Tally

PAIRED_COLUMNS = ("n", "s", "p", "pairs", "difference", "sd", "half_width", "ci_low",
                  "ci_high", "correlation", "welch_half_width", "half_width_ratio")


class Comparison:
    """A grid point against the first: its point, the number of seeds the two share, and
    the Paired result, None with fewer than 2 shared seeds."""

    def __init__(self, point: Point, pairs: int, paired: Optional[Paired]) -> None:
        self.point = point
        self.pairs = pairs
        self.paired = paired


def comparisons(grid: Grid, tally: Tally, level: float) -> List[Comparison]:
    """A Comparison for each grid point after the first, in grid order."""
    first = tally.counts_by_seed(0)
    found: List[Comparison] = []
    for place, point in enumerate(grid.points[1:], start=1):
        counts = tally.counts_by_seed(place)
        seeds = sorted(first.keys() & counts.keys())
        paired = None
        if len(seeds) >= 2:
            paired = paired_difference([first[seed] for seed in seeds],
                                       [counts[seed] for seed in seeds], level)
        found.append(Comparison(point, len(seeds), paired))
    return found


def _fields(each: Comparison) -> Tuple[str, ...]:
    """The CSV fields after n, s, p and pairs; empty without an interval."""
    d = each.paired
    if d is None:
        return ("",) * (len(PAIRED_COLUMNS) - 4)
    return (field(d.mean_difference, 3), field(d.sd_difference, 3), field(d.half_width, 3),
            field(d.low, 3), field(d.high, 3), field(d.correlation, 4),
            field(d.welch_half_width, 3), field(d.half_width_ratio, 3))


def write_paired(stream: TextIO, found: Sequence[Comparison]) -> None:
    writer = csv.writer(stream, lineterminator="\n")
    writer.writerow(PAIRED_COLUMNS)
    for each in found:
        writer.writerow((each.point.n, each.point.s, each.point.p, each.pairs, *_fields(each)))


def paired_table(first: Point, found: Sequence[Comparison], level: float) -> str:
    """The comparisons as aligned text, "-" where a value does not exist."""
    heading = ("n", "s", "p", "pairs", "difference", f"{level_text(level)} CI low", "high",
               "correlation", "paired +-", "unpaired +-", "ratio")
    rows: List[Tuple[str, ...]] = [heading]
    for each in found:
        d = each.paired
        values = (d.mean_difference, d.low, d.high) if d else (None,) * 3
        rows.append(tuple(text or "-" for text in (
            str(each.point.n), str(each.point.s), str(each.point.p), str(each.pairs),
            *(field(value, 3) for value in values),
            field(d.correlation, 4) if d else "", field(d.half_width, 3) if d else "",
            field(d.welch_half_width, 3) if d else "", field(d.half_width_ratio, 3) if d
            else "")))
    lines = aligned(rows)
    lines.append("")
    lines.append(f"Each grid point's count less that of {first.arguments()}, on the seeds "
                 f"both ran, with its")
    lines.append(f"{level_text(level)} paired-t interval (\"paired +-\", its half-width). "
                 f"\"unpaired +-\" is the half-width Welch's t")
    lines.append("gives the same runs taken as independent; the ratio of the two is below 1 "
                 "by what common")
    lines.append("seeds bought.")
    short = sum(1 for each in found if each.paired is None)
    if short:
        lines.append(f"{short} of {len(found)} grid points share fewer than 2 successful "
                     f"seeds with the first, and so have no interval.")
    return "\n".join(lines) + "\n"
