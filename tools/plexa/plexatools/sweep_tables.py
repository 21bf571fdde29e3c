# SPDX-License-Identifier: MIT
"""A sweep's results as tables: the runs CSV, one row a run in grid order, written as the
rows become final; the summary of each grid point, as CSV and as text for the screen."""
from __future__ import annotations

import csv
from typing import TYPE_CHECKING, Any, Callable, Iterable, List, Optional, Sequence, TextIO

from . import responses as figures
from .cli import field
from .confidence import Estimate

if TYPE_CHECKING:
    from .sweep_runs import Result

RUN_COLUMNS = ("n", "s", "p", "seed", "messages", "status", "error", "seconds")
SUMMARY_COLUMNS = ("n", "s", "p", "runs", "failed", "mean", "sd", "half_width", "ci_low",
                   "ci_high", "min", "max", "confidence")


class RunsWriter:
    """Writes each run's row once every run before it in grid order has its own, and flushes
    the file then, so that a sweep cut short leaves its finished runs on disk."""

    def __init__(self, stream: TextIO, responses: bool = False) -> None:
        self._stream = stream
        self._csv = csv.writer(stream, lineterminator="\n")
        # With --responses, each run's figures follow the columns of every sweep.
        self._responses = responses
        self._csv.writerow(RUN_COLUMNS + (figures.NAMES if responses else ()))
        stream.flush()
        self._next = 0
        self._waiting: dict = {}

    def add(self, result: Result) -> None:
        self._waiting[result.run.index] = result
        written = False
        while self._next in self._waiting:
            self._write(self._waiting.pop(self._next))
            self._next += 1
            written = True
        if written:
            self._stream.flush()

    def write_remaining(self) -> None:
        """Writes the finished runs still waiting for an earlier one, still in grid order:
        after an interrupt the earlier ones will never come."""
        for index in sorted(self._waiting):
            self._write(self._waiting.pop(index))
        self._stream.flush()

    def _write(self, result: Result) -> None:
        point = result.run.point
        row: tuple[Any, ...] = (point.n, point.s, point.p, result.run.seed,
                                field(result.messages), field(result.status),
                                result.error.replace("\n", " "), field(result.seconds, 3))
        if self._responses:
            row += figures.run_fields(getattr(result, "responses", None))
        self._csv.writerow(row)


class PointSummary:
    """What the runs of one grid point came to."""

    def __init__(self, point: Any, runs: int, counts: Sequence[int], level: float,
                 responses: Optional[Iterable[figures.Responses]] = None) -> None:
        self.point = point
        self.runs = runs
        self.failed = runs - len(counts)
        self.estimate = Estimate(counts, level)
        # With --responses, an Estimate of each figure, in figures.NAMES' order.
        self.responses = None if responses is None else figures.estimates(responses, level)


class Tally:
    """The count of each successful run, by grid point and seed, and the number of each
    point's runs, gathered run by run, so that a large sweep keeps no more than the counts
    themselves. Kept by seed so that points can be compared on the seeds they share."""

    def __init__(self, grid: Any) -> None:
        self._grid = grid
        self._place = {point: place for place, point in enumerate(grid.points)}
        self._counts: List[dict] = [{} for _ in grid.points]
        self._runs = [0] * len(grid.points)
        self.runs = self.failed = 0
        # The figures of each successful traced run, by grid point and seed, once any
        # run has brought some.
        self._responses: Optional[List[dict]] = None
        self.seeds: set[int] = set()

    def add(self, result: Any) -> None:
        place = self._place[result.run.point]
        self._runs[place] += 1
        self.runs += 1
        self.seeds.add(result.run.seed)
        if result.failed:
            self.failed += 1
        else:
            self._counts[place][result.run.seed] = result.messages
            responses = getattr(result, "responses", None)
            if responses is not None:
                if self._responses is None:
                    self._responses = [{} for _ in self._grid.points]
                self._responses[place][result.run.seed] = responses

    def runs_of(self, place: int) -> int:
        """How many runs, failed ones included, the grid point at `place` has had."""
        return self._runs[place]

    def counts_by_seed(self, place: int) -> dict[int, int]:
        """{seed: count} of the successful runs of the grid point at `place`."""
        return self._counts[place]

    def summaries(self, level: float, responses: bool = False) -> List[PointSummary]:
        """A PointSummary for each grid point, in grid order; with `responses`, each with
        the estimates of the figures of its traced runs."""
        return [PointSummary(point, self._runs[place], list(self._counts[place].values()),
                             level, self._responses_of(place) if responses else None)
                for place, point in enumerate(self._grid.points)]

    def _responses_of(self, place: int) -> Iterable[figures.Responses]:
        return self._responses[place].values() if self._responses is not None else ()


def write_summary(stream: TextIO, summaries: Sequence[PointSummary],
                  reached: Optional[Callable[[Estimate], bool]] = None,
                  responses: bool = False) -> None:
    """The summary CSV; with `reached`, the test of --precision, a precision_reached column
    that says "yes" or "no" for each point; with `responses`, the columns of each figure of
    the traced runs last. The confidence column is the level of the intervals, so that the
    file says what its half-widths mean."""
    writer = csv.writer(stream, lineterminator="\n")
    writer.writerow(SUMMARY_COLUMNS + (("precision_reached",) if reached else ())
                    + (figures.SUMMARY_COLUMNS if responses else ()))
    for each in summaries:
        e = each.estimate
        row: tuple[Any, ...] = (each.point.n, each.point.s, each.point.p, each.runs, each.failed,
               field(e.mean, 3), field(e.sd, 3), field(e.half_width, 3), field(e.low, 3),
               field(e.high, 3), field(e.minimum), field(e.maximum), f"{e.level:.10g}")
        if reached:
            row += ("yes" if reached(e) else "no",)
        if responses:
            row += figures.summary_fields(each.responses or ())
        writer.writerow(row)


def level_text(level: float) -> str:
    """0.95 as "95%", 0.999 as "99.9%"."""
    return f"{level * 100:.10g}%"


def aligned(rows: Sequence[Sequence[str]]) -> list[str]:
    """The rows of texts as lines, each column right-aligned to its widest text."""
    widths = [max(len(row[column]) for row in rows) for column in range(len(rows[0]))]
    return ["  ".join(text.rjust(width) for text, width in zip(row, widths)).rstrip()
            for row in rows]


def summary_table(summaries: Sequence[PointSummary], level: float) -> str:
    """The summary as aligned text: a row a grid point, "-" where a value needs more
    successful runs than the point has."""
    heading = ("n", "s", "p", "runs", "failed", "mean", "sd", f"{level_text(level)} CI low",
               "high", "min", "max")
    rows: list[tuple[str, ...]] = [heading]
    for each in summaries:
        e = each.estimate
        rows.append(tuple(text or "-" for text in (
            str(each.point.n), str(each.point.s), str(each.point.p), str(each.runs),
            str(each.failed), field(e.mean, 3), field(e.sd, 3), field(e.low, 3),
            field(e.high, 3), field(e.minimum), field(e.maximum))))
    lines = aligned(rows)
    short = sum(1 for each in summaries if each.estimate.count < 2)
    lines.append("")
    lines.append(f"The mean count of each grid point's successful runs, with its "
                 f"{level_text(level)} confidence interval by Student's t.")
    if short:
        lines.append(f"{short} of {len(summaries)} grid points have fewer than 2 successful "
                     f"runs, and so no interval.")
    return "\n".join(lines) + "\n"
