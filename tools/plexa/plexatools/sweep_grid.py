# SPDX-License-Identifier: MIT
"""The grid of a sweep: lists of values for plexa's -n, -s and -p, the seeds, and every
combination of them in a fixed order, checked against what plexa accepts before anything
runs.

plexa keeps its default for a value it cannot read and refuses a value outside its range
only after starting, so every value is checked here, where the message can name the list
it came from.
"""
from __future__ import annotations

import itertools
import re
from typing import Dict, Iterable, Iterator, List, Mapping, NamedTuple, Optional

from .plexa_output import WORD_MAX, WORD_MIN

# plexa's keys in its own order, which is also the grid's order and the chart's choice of
# the swept key.
KEYS = ("n", "s", "p")
DEFAULTS = {"n": 500, "s": 1000000, "p": 1000}
NAMES = {"n": "nodes", "s": "stop time", "p": "max processing time"}
ACCEPTED = {"n": (0, WORD_MAX), "s": (WORD_MIN, WORD_MAX), "p": (1, WORD_MAX)}
DEFAULT_SEEDS = 10

# Bounds that keep a mistyped range from filling memory or running for a year.
LIST_LIMIT = 100_000
RUN_LIMIT = 1_000_000

_INTEGER = re.compile(r"[+-]?\d+\Z")


class GridError(ValueError):
    """A list or a combination of values that plexa would not run as asked."""


class Point(NamedTuple):
    """One combination of plexa's -n, -s and -p (the fields in the order of KEYS)."""
    n: int
    s: int
    p: int

    def arguments(self) -> str:
        return f"-n {self.n} -s {self.s} -p {self.p}"


class Run(NamedTuple):
    """One plexa process of the sweep: its place in grid order, its point and its seed."""
    # Shadows tuple.index, which nothing here calls: the name is the runs' own.
    index: int  # type: ignore[assignment]
    point: Point
    seed: int

    def arguments(self) -> str:
        return f"{self.point.arguments()} -r {self.seed}"

    def argv(self) -> List[str]:
        p = self.point
        return ["-n", str(p.n), "-s", str(p.s), "-p", str(p.p), "-r", str(self.seed)]


def _integer(text: str, option: str) -> int:
    text = text.strip()
    if not _INTEGER.match(text):
        raise GridError(f"{option}: {text!r} is not an integer")
    return int(text)


def parse_values(text: str, option: str) -> List[int]:
    """The values of a list such as "100,500,1000" or "100:1000:100" (from 100 to 1000 in
    steps of 100, both ends included; "lo:hi" steps by 1), in the order given."""
    values: List[int] = []
    for item in text.split(","):
        parts = item.split(":")
        if len(parts) == 1:
            values.append(_integer(item, option))
            continue
        if len(parts) > 3:
            raise GridError(f"{option}: a range is LOW:HIGH or LOW:HIGH:STEP, not {item!r}")
        low, high = (_integer(part, option) for part in parts[:2])
        step = _integer(parts[2], option) if len(parts) == 3 else 1
        if step == 0:
            raise GridError(f"{option}: the range {item} has a step of 0")
        if (high - low) * step < 0:
            raise GridError(f"{option}: the range {item} never reaches {high} from {low} "
                            f"in steps of {step}")
        if (high - low) // step + 1 + len(values) > LIST_LIMIT:
            raise GridError(f"{option}: more than {LIST_LIMIT} values")
        values.extend(range(low, high + (1 if step > 0 else -1), step))
    if len(values) > LIST_LIMIT:
        raise GridError(f"{option}: more than {LIST_LIMIT} values")
    seen = set()
    for value in values:
        if value in seen:
            # plexa is deterministic: a repeated value is the same runs again, and would
            # count twice in the mean.
            raise GridError(f"{option}: {value} is given twice")
        seen.add(value)
    return values


def check_range(values: Iterable[int], option: str, low: int, high: int, what: str) -> None:
    for value in values:
        if not low <= value <= high:
            raise GridError(f"{option} {value}: {what} must lie between {low} and {high}")


def seed_range(count: int, first: int) -> List[int]:
    """The seeds first, first + 1, ..., first + count - 1."""
    if not 1 <= count <= LIST_LIMIT:
        raise GridError(f"--seeds {count}: the number of seeds must lie between 1 and "
                        f"{LIST_LIMIT}")
    if not WORD_MIN <= first <= WORD_MAX - (count - 1):
        raise GridError(f"--first-seed {first} with --seeds {count}: every seed must lie "
                        f"between {WORD_MIN} and {WORD_MAX}")
    return list(range(first, first + count))


class Grid:
    """Every combination of the lists, in the order -n, -s, -p, each list in the order
    given, with the seeds innermost: the order of the runs CSV."""

    def __init__(self, lists: Mapping[str, Optional[Iterable[int]]], seeds: Iterable[int]) -> None:
        self.lists: Dict[str, List[int]] = {key: list(lists.get(key) or [DEFAULTS[key]]) for key in KEYS}
        self.seeds = list(seeds)
        for key in KEYS:
            low, high = ACCEPTED[key]
            check_range(self.lists[key], f"-{key}", low, high, f"the {NAMES[key]}")
        check_range(self.seeds, "-r", WORD_MIN, WORD_MAX, "a seed")
        runs = len(self.seeds)
        for key in KEYS:
            runs *= len(self.lists[key])
        if runs > RUN_LIMIT:
            raise GridError(f"the grid has {runs} runs, more than {RUN_LIMIT}")
        self.points = [Point(*values) for values in itertools.product(
            *(self.lists[key] for key in KEYS))]
        for point in self.points:
            check_point(point)

    @property
    def varying(self) -> List[str]:
        """The keys given more than one value, in plexa's order."""
        return [key for key in KEYS if len(self.lists[key]) > 1]

    def __len__(self) -> int:
        return len(self.points) * len(self.seeds)

    def runs(self) -> Iterator[Run]:
        index = itertools.count()
        for point in self.points:
            for seed in self.seeds:
                yield Run(next(index), point, seed)


def check_point(point: Point) -> None:
    """The limits plexa sets on values taken together: with one node every delay is 0, so
    processing times must be able to be positive; and no wake-up time may pass the largest
    word, so the stop time leaves room for the longest delay."""
    if point.n == 1 and point.p < 2:
        raise GridError(f"-n 1 -p {point.p}: with a single node -p must be at least 2, or "
                        f"time never advances")
    longest = WORD_MAX - max(point.p - 1, point.n - 1)
    if point.s > longest:
        raise GridError(f"{point.arguments()}: the stop time must be at most {longest} with "
                        f"-n {point.n} and -p {point.p}")
