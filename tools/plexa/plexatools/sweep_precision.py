# SPDX-License-Identifier: MIT
"""Seeds added to the grid points of a sweep, a round at a time, until each point's interval
is as narrow as asked relative to its mean, or the point has run its largest number of
seeds.

Every point runs the same sequence of seeds, the sweep's own followed by the seeds after its
largest, so that the points that went further still share their first seeds with the
others and can be compared on them.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, List, Sequence

from .sweep_grid import Grid, Run

if TYPE_CHECKING:
    from .confidence import Estimate
    from .sweep_tables import PointSummary, Tally


def precise(estimate: Estimate, ratio: float) -> bool:
    """Whether the estimate's half-width is at most `ratio` times its mean (in size)."""
    width, mean = estimate.half_width, estimate.mean
    return width is not None and mean is not None and width <= ratio * abs(mean)


def seed_sequence(seeds: Sequence[int], most: int) -> List[int]:
    """The `most` seeds each point may run: `seeds`, then those after the largest of them."""
    following = max(seeds) + 1
    return list(seeds) + list(range(following, following + most - len(seeds)))


class Precision:
    """The rounds of a sweep run with --precision: each adds `batch` seeds (fewer when the
    point would pass `most`) to every point not yet precise enough."""

    def __init__(self, grid: Grid, ratio: float, most: int, level: float) -> None:
        self.ratio = ratio
        self.level = level
        self.batch = len(grid.seeds)
        self.seeds = seed_sequence(grid.seeds, most)
        self._grid = grid

    def next_round(self, tally: Tally, first_index: int) -> List[Run]:
        """The Runs of the next round, their indices from first_index on; empty when every
        point is precise enough or has run every seed."""
        runs: List[Run] = []
        for place, summary in enumerate(tally.summaries(self.level)):
            done = tally.runs_of(place)
            if precise(summary.estimate, self.ratio) or done >= len(self.seeds):
                continue
            for seed in self.seeds[done:done + self.batch]:
                runs.append(Run(first_index + len(runs), self._grid.points[place], seed))
        return runs

    def not_reached(self, summaries: Sequence[PointSummary]) -> List[PointSummary]:
        """The summaries whose interval is still wider than asked."""
        return [each for each in summaries if not precise(each.estimate, self.ratio)]
