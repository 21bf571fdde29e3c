# SPDX-License-Identifier: MIT
"""The mean of a set of replications and its confidence interval by Student's t.

The t quantile comes from the distribution function written with the regularized
incomplete beta function, P(T > t) = I_x(df/2, 1/2) / 2 with x = df / (df + t^2), which is
evaluated by its continued fraction and inverted by bisection on x. Working on the upper
tail keeps the precision that 1 - p would lose for levels close to 1.
"""
from __future__ import annotations

import math
from typing import Iterable, Optional

_EPSILON = 1e-15
_TINY = 1e-300
_FRACTION_TERMS = 500


def _beta_fraction(x: float, a: float, b: float) -> float:
    """The continued fraction of I_x(a, b), by the modified method of Lentz; it converges
    quickly for x < (a + 1) / (a + b + 2), which the caller ensures."""
    c = 1.0
    d = 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > _TINY else _TINY)
    result = d
    for m in range(1, _FRACTION_TERMS + 1):
        # The even step, then the odd step, of the fraction's terms.
        for numerator in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                          -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1.0 + numerator * d
            d = 1.0 / (d if abs(d) > _TINY else _TINY)
            c = 1.0 + numerator / c
            c = c if abs(c) > _TINY else _TINY
            result *= c * d
        if abs(c * d - 1.0) < _EPSILON:
            return result
    raise ArithmeticError(f"the incomplete beta fraction did not converge (x={x}, a={a}, b={b})")


def incomplete_beta(x: float, a: float, b: float) -> float:
    """The regularized incomplete beta function I_x(a, b) for 0 <= x <= 1, a, b > 0."""
    if not 0.0 <= x <= 1.0:
        raise ValueError(f"x must lie in [0, 1], not {x}")
    if x == 0.0 or x == 1.0:
        return x
    front = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b)
                     + a * math.log(x) + b * math.log1p(-x))
    if x < (a + 1.0) / (a + b + 2.0):
        return front * _beta_fraction(x, a, b) / a
    return 1.0 - front * _beta_fraction(1.0 - x, b, a) / b


def t_upper(tail: float, df: float) -> float:
    """The t such that P(T > t) = tail for Student's t with df degrees of freedom,
    0 < tail <= 1/2."""
    if not 0.0 < tail <= 0.5:
        raise ValueError(f"an upper tail lies in (0, 0.5], not {tail}")
    if df < 1:
        raise ValueError(f"degrees of freedom must be at least 1, not {df}")
    if tail == 0.5:
        return 0.0
    # I_x(df/2, 1/2) rises from 0 to 1 as x goes from 0 to 1, and x falls as t grows.
    target = 2.0 * tail
    low, high = 0.0, 1.0
    for _ in range(2000):
        middle = (low + high) / 2.0
        if middle in (low, high):
            break
        if incomplete_beta(middle, df / 2.0, 0.5) < target:
            low = middle
        else:
            high = middle
    x = (low + high) / 2.0
    return math.sqrt(df * (1.0 - x) / x)


def t_quantile(p: float, df: float) -> float:
    """The p quantile of Student's t with df degrees of freedom, 0 < p < 1."""
    if not 0.0 < p < 1.0:
        raise ValueError(f"a probability lies strictly between 0 and 1, not {p}")
    if p == 0.5:
        return 0.0
    return t_upper(1.0 - p, df) if p > 0.5 else -t_upper(p, df)


class Estimate:
    """The replications of one grid point: count, mean, sample standard deviation, the
    confidence interval of the mean, minimum and maximum. The standard deviation needs two
    values and so does the interval; they are None with fewer, as are all but `count` with
    none."""

    def __init__(self, values: Iterable[float], level: float = 0.95) -> None:
        if not 0.0 < level < 1.0:
            raise ValueError(f"a confidence level lies strictly between 0 and 1, not {level}")
        values = list(values)
        self.level = level
        self.count = len(values)
        self.mean: Optional[float] = None
        self.sd: Optional[float] = None
        self.half_width: Optional[float] = None
        self.low: Optional[float] = None
        self.high: Optional[float] = None
        self.minimum = min(values) if values else None
        self.maximum = max(values) if values else None
        if not values:
            return
        # fsum rounds once, so that equal counts give a mean equal to them and a
        # deviation of exactly 0.
        self.mean = math.fsum(values) / self.count
        if self.count < 2:
            return
        squares = math.fsum((value - self.mean) ** 2 for value in values)
        self.sd = math.sqrt(squares / (self.count - 1))
        self.half_width = t_upper((1.0 - level) / 2.0, self.count - 1) * self.sd / math.sqrt(
            self.count)
        self.low = self.mean - self.half_width
        self.high = self.mean + self.half_width
