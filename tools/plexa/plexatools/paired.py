# SPDX-License-Identifier: MIT
"""Two configurations compared on common seeds: the paired difference and what pairing bought.

Run on the same seeds, two configurations see the same random arrivals, and their results
move together; the difference of each pair then varies less than either result does, and
its interval is narrower than one that treats the two samples as independent. Both
intervals are given, so that a user sees whether common seeds were worth it.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Sequence

from .confidence import t_upper


@dataclass(frozen=True)
class Paired:
    """The difference b - a of two sequences of results on common seeds.

    pairs: the number of seeds.
    mean_difference: the mean of b_i - a_i, which is also mean(b) - mean(a).
    sd_difference: the sample standard deviation of the differences.
    half_width, low, high: the paired-t interval of the mean difference at the level
      `confidence`, with one degree of freedom fewer than there are pairs.
    correlation: Pearson's correlation of a and b over the seeds; near 1 pairing narrows
      the interval, near 0 it gains nothing, below 0 it costs. None when a or b does not
      vary.
    welch_half_width: the half-width of the same difference's interval had the samples been
      independent (Welch's t, with welch_df, the Welch-Satterthwaite degrees of freedom,
      None when neither sample varies).
    half_width_ratio: half_width / welch_half_width, below 1 by what pairing bought; None
      when the Welch half-width is 0.
    """
    pairs: int
    mean_difference: float
    sd_difference: float
    half_width: float
    low: float
    high: float
    confidence: float
    correlation: float | None
    welch_half_width: float
    welch_df: float | None
    half_width_ratio: float | None


def paired_difference(a: Sequence[float], b: Sequence[float],
                      confidence: float = 0.95) -> Paired:
    """Compares b with a, a[i] and b[i] being the results of the same seed. Raises
    ValueError for sequences of unequal length, fewer than 2 pairs, or a confidence level
    outside (0, 1)."""
    if len(a) != len(b):
        raise ValueError(f"paired results need as many of each, not {len(a)} and {len(b)}")
    pairs = len(a)
    if pairs < 2:
        raise ValueError(f"a paired interval needs at least 2 pairs, not {pairs}")
    if not 0.0 < confidence < 1.0:
        raise ValueError(f"a confidence level lies strictly between 0 and 1, not {confidence}")
    t_tail = (1.0 - confidence) / 2.0
    differences = [y - x for x, y in zip(a, b)]
    mean_difference, squares_difference = _mean_and_squares(differences)
    sd_difference = math.sqrt(squares_difference / (pairs - 1))
    half_width = t_upper(t_tail, pairs - 1) * sd_difference / math.sqrt(pairs)

    mean_a, squares_a = _mean_and_squares(a)
    mean_b, squares_b = _mean_and_squares(b)
    products = math.fsum((x - mean_a) * (y - mean_b) for x, y in zip(a, b))
    correlation = (products / math.sqrt(squares_a * squares_b)
                   if squares_a > 0.0 and squares_b > 0.0 else None)

    # Each sample's squared standard error, s^2 / n, and Welch-Satterthwaite's degrees of
    # freedom from them, which lie between n - 1 and 2 (n - 1).
    error_a = squares_a / (pairs - 1) / pairs
    error_b = squares_b / (pairs - 1) / pairs
    welch_df: float | None = None
    welch_half_width = 0.0
    if error_a + error_b > 0.0:
        welch_df = (error_a + error_b) ** 2 / ((error_a ** 2 + error_b ** 2) / (pairs - 1))
        welch_half_width = t_upper(t_tail, welch_df) * math.sqrt(error_a + error_b)
    ratio = half_width / welch_half_width if welch_half_width > 0.0 else None
    return Paired(pairs, mean_difference, sd_difference, half_width,
                  mean_difference - half_width, mean_difference + half_width, confidence,
                  correlation, welch_half_width, welch_df, ratio)


def _mean_and_squares(values: Sequence[float]) -> tuple[float, float]:
    """The mean and the sum of squared deviations from it."""
    mean = math.fsum(values) / len(values)
    return mean, math.fsum((value - mean) ** 2 for value in values)
