# SPDX-License-Identifier: MIT
"""Steady state from one long run: where its warm-up ends, and the precision of its mean.

`mser5` finds the end of the initial transient in a series of per-interval figures (such as
the messages processed in each interval of a trace) by MSER-5. `batch_means` estimates the
steady-state mean of what remains, with a confidence interval over batch means, and the
lag-1 correlation of those means, which tells whether the batches are long enough to be
treated as independent.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Sequence

from .confidence import t_upper

MSER_BATCH = 5
# MSER falls whenever a few batches near the end happen to lie close together; the search
# keeps at least this many batches after the cut, so that on a stationary series of 100
# batches a minimum in the second half comes by chance in under 1% of series, not 17%.
MSER_BATCHES_KEPT = 5


@dataclass(frozen=True)
class Cut:
    """The warm-up MSER-5 chose.

    intervals: the number of leading values to delete, a multiple of MSER_BATCH.
    mser: MSER at that cut, the batch means kept's sum of squared deviations over the
      square of their number, close to the squared standard error of their mean; smaller
      is a steadier remainder.
    batches: the number of whole batches the series held.
    too_short: MSER is lowest past the middle of the series, so the transient may last most
      of the run and the run should be made longer; `intervals` is then the best cut within
      the first half, and is not to be trusted.
    """
    intervals: int
    mser: float
    batches: int
    too_short: bool


def mser5(series: Sequence[float]) -> Cut:
    """The MSER-5 warm-up cut of a series of per-interval values.

    The series is cut into batches of MSER_BATCH consecutive values, an incomplete last
    batch dropped, and Z_1..Z_n are the batches' means. MSER(d) = sum over i > d of
    (Z_i - mean of Z_(d+1)..Z_n)^2 / (n - d)^2 is evaluated for d from 0 up to
    n - MSER_BATCHES_KEPT, and the smallest d with the least MSER is the cut. A cut past
    n // 2 is not taken: the result is marked too_short and holds the best cut within the
    first half. Raises ValueError for a series of fewer than 2 * MSER_BATCHES_KEPT
    batches, too few for a cut past the middle to be seen.
    """
    batches = len(series) // MSER_BATCH
    if batches < 2 * MSER_BATCHES_KEPT:
        raise ValueError(f"MSER-5 needs at least {2 * MSER_BATCHES_KEPT * MSER_BATCH} values "
                         f"({2 * MSER_BATCHES_KEPT} batches of {MSER_BATCH}), not {len(series)}")
    means = [math.fsum(series[i * MSER_BATCH:(i + 1) * MSER_BATCH]) / MSER_BATCH
             for i in range(batches)]
    mser = _mser_by_cut(means)
    last_cut = batches - MSER_BATCHES_KEPT
    half = batches // 2
    best = min(range(last_cut + 1), key=lambda d: (mser[d], d))
    if best > half:
        chosen = min(range(half + 1), key=lambda d: (mser[d], d))
        return Cut(chosen * MSER_BATCH, mser[chosen], batches, too_short=True)
    return Cut(best * MSER_BATCH, mser[best], batches, too_short=False)


def _mser_by_cut(means: Sequence[float]) -> list[float]:
    """MSER(d) for every d, from the remainder's sum of squared deviations, accumulated from
    the end by Welford's update: one pass, and no cancellation between large sums."""
    result = [0.0] * len(means)
    mean = squares = 0.0
    for kept, d in enumerate(range(len(means) - 1, -1, -1), start=1):
        step = means[d] - mean
        mean += step / kept
        squares += step * (means[d] - mean)
        result[d] = squares / kept ** 2
    return result


@dataclass(frozen=True)
class BatchMeans:
    """The steady-state mean of a series estimated by non-overlapping batch means.

    batch_size: the values in each batch; dropped: the leading values left out so that the
      batches are equal (fewer than the number of batches).
    means: the batches' means, in order.
    mean: the grand mean, the mean of the batch means (and of the values kept).
    half_width, low, high: the Student's t confidence interval of the grand mean at the
      level `confidence`, over the batch means with one degree of freedom fewer than there
      are batches.
    lag1_correlation: the lag-1 autocorrelation of the batch means. Near 0 the batches
      behave as independent and the interval holds; clearly positive, the batches are too
      short and the interval too narrow. None when the means are all equal.
    """
    batch_size: int
    dropped: int
    means: tuple[float, ...]
    mean: float
    half_width: float
    low: float
    high: float
    confidence: float
    lag1_correlation: float | None


def batch_means(values: Sequence[float], k: int, confidence: float = 0.95) -> BatchMeans:
    """The batch-means estimate of the mean of `values` with k batches.

    The batches are the last k * m values in k runs of m = len(values) // k; the remainder
    is dropped at the start, where a run is furthest from its steady state. Raises
    ValueError for k < 2, for fewer values than batches, and for a confidence level outside
    (0, 1).
    """
    if k < 2:
        raise ValueError(f"batch means need at least 2 batches, not {k}")
    if len(values) < k:
        raise ValueError(f"{len(values)} values cannot make {k} batches")
    if not 0.0 < confidence < 1.0:
        raise ValueError(f"a confidence level lies strictly between 0 and 1, not {confidence}")
    size = len(values) // k
    dropped = len(values) - k * size
    means = tuple(math.fsum(values[dropped + i * size:dropped + (i + 1) * size]) / size
                  for i in range(k))
    mean = math.fsum(means) / k
    sd = math.sqrt(math.fsum((x - mean) ** 2 for x in means) / (k - 1))
    half_width = t_upper((1.0 - confidence) / 2.0, k - 1) * sd / math.sqrt(k)
    return BatchMeans(size, dropped, means, mean, half_width, mean - half_width,
                      mean + half_width, confidence, lag1_correlation(means))


def lag1_correlation(values: Sequence[float]) -> float | None:
    """The lag-1 autocorrelation of a series: the sum of products of successive deviations
    from the mean over the sum of squared deviations. None for fewer than 2 values or when
    they are all equal."""
    if len(values) < 2:
        return None
    mean = math.fsum(values) / len(values)
    deviations = [value - mean for value in values]
    squares = math.fsum(x * x for x in deviations)
    if squares == 0.0:
        return None
    return math.fsum(x * y for x, y in zip(deviations, deviations[1:])) / squares
