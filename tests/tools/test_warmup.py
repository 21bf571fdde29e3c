# SPDX-License-Identifier: MIT
"""MSER-5's warm-up cut and batch means, on series whose answers are worked out by hand."""
import unittest

import tool_support  # noqa: F401  (puts the tools' modules on the path)
from plexatools.warmup import batch_means, mser5


def batches(*means):
    """Per-interval values whose batches of 5 have the given means, each batch uneven
    inside so that a fault in the batching shows."""
    values = []
    for mean in means:
        values += [mean - 2, mean + 2, mean - 1, mean + 1, mean]
    return values


class Mser5(unittest.TestCase):
    def test_cuts(self):
        cases = [
            # 10 batches at 20 then 30 at 10: MSER is 0 from d = 10 on, and positive before
            # (at d = 0: 10 x 30 / 40 x 10^2 = 750 over 40^2, 0.46875). The 3 values of
            # 1000 make an incomplete batch, which is dropped.
            ("initial transient", batches(*[20] * 10, *[10] * 30) + [1000] * 3, 50, 0.0,
             False),
            # Z = 15, then 11, 9 six times (n = 13). d = 1 leaves a mean of 10 and squares
            # 12: 12 / 12^2 = 0.083333; d = 0 gives (37 - 25/13) / 13^2 = 0.2076, d = 2
            # (11 - 1/11) / 11^2 = 0.0902, d = 3 10 / 10^2 = 0.1, and later cuts more.
            ("transient over noise", batches(15, *[11, 9] * 6), 5, 1 / 12, False),
            # Equal values: MSER is 0 at every cut, and the first is taken.
            ("flat", [10] * 200, 0, 0.0, False),
            # Z alternates 11, 9 (n = 20): d = 0 gives 20 / 20^2 = 0.05, d = 1
            # (19 - 1/19) / 19^2 = 0.0525, d = 2 18 / 18^2 = 0.0556: MSER only grows.
            ("stationary", batches(*[11, 9] * 10), 0, 0.05, False),
            # 10 batches at 10, then 5 at 20: MSER is 0 at d = 10, past the middle (7).
            # Within the first half MSER(d) = (10 - d) x 5 / (15 - d) x 10^2 / (15 - d)^2
            # is least at d = 0: 5000 / 3375.
            ("rising at the end", [10] * 50 + [20] * 25, 0, 5000 / 3375, True),
            # The middle of 15 batches is d = 7: a step after 7 batches is still a cut ...
            ("step at the middle", [10] * 35 + [20] * 40, 35, 0.0, False),
            # ... and one after 8 is not. Then MSER(d) = 700 (8 - d) / (15 - d)^3 within
            # the first half: 5600 / 3375 = 1.659 at d = 0, rising to 2.1 at d = 5, and
            # least at d = 7, 700 / 512.
            ("step just past the middle", [10] * 40 + [20] * 35, 35, 700 / 512, True),
            # Z = 0, 1, .., 8, then 9 six times: MSER is 0 at d = 9 > 7. At d = 7 the rest
            # is 7, 8 and six 9s, mean 8.625, squares 1.625^2 + 0.625^2 + 6 x 0.375^2 =
            # 3.875, MSER 3.875 / 8^2; at d = 6 it is 10 / 9^2, and larger before.
            ("still rising past the middle", batches(*range(9), *[9] * 6), 35, 3.875 / 64,
             True),
        ]
        for name, series, intervals, mser, too_short in cases:
            with self.subTest(name):
                cut = mser5(series)
                self.assertEqual((cut.intervals, cut.too_short, cut.batches),
                                 (intervals, too_short, len(series) // 5))
                self.assertAlmostEqual(cut.mser, mser, places=12)

    def test_too_few_batches_are_refused(self):
        # Ten batches are the fewest with a cut that could land past the middle.
        self.assertEqual(mser5([10] * 50).intervals, 0)
        for series in ([], [10] * 49):
            with self.subTest(length=len(series)), self.assertRaises(ValueError) as caught:
                mser5(series)
            self.assertIn("at least 50 values", str(caught.exception))


class BatchMeans(unittest.TestCase):
    def test_worked_by_hand(self):
        cases = [
            # 13 values in 4 batches of 3: the 999 at the start is dropped. Means 2, 5, 3,
            # 8, grand mean 4.5, deviations -2.5, 0.5, -1.5, 3.5, squares 21, s = sqrt(7);
            # half width t(0.975; 3) sqrt(7) / 2 = 3.182446 x 1.322876 = 4.209981. Lag 1:
            # (-1.25 - 0.75 - 5.25) / 21 = -7.25 / 21.
            ([999, 1, 2, 3, 4, 5, 6, 2, 3, 4, 7, 8, 9], 4, 0.95, 3, 1, (2, 5, 3, 8), 4.5,
             4.209981, -7.25 / 21),
            # The same at 99%: t(0.995; 3) = 5.840909, half width 7.726797.
            ([999, 1, 2, 3, 4, 5, 6, 2, 3, 4, 7, 8, 9], 4, 0.99, 3, 1, (2, 5, 3, 8), 4.5,
             7.726797, -7.25 / 21),
            # A trend: means 1.5, 3.5, 5.5, 7.5, deviations -3, -1, 1, 3, squares 20,
            # s = sqrt(20 / 3) = 2.581989, half width 3.182446 x 1.290994 = 4.108522; lag 1
            # (3 - 1 + 3) / 20.
            ([1, 2, 3, 4, 5, 6, 7, 8], 4, 0.95, 2, 0, (1.5, 3.5, 5.5, 7.5), 4.5, 4.108522,
             0.25),
            # Two batches, the 2 dropped: means 5 and 9, s = sqrt(8), half width
            # t(0.975; 1) sqrt(8) / sqrt(2) = 12.706205 x 2; lag 1 is -4 / 8.
            ([2, 4, 6, 8, 10], 2, 0.95, 2, 1, (5, 9), 7, 25.412409, -0.5),
        ]
        for values, k, level, size, dropped, means, mean, half_width, lag1 in cases:
            with self.subTest(values=values, k=k, level=level):
                result = batch_means(values, k, level)
                self.assertEqual((result.batch_size, result.dropped, result.means, result.mean),
                                 (size, dropped, means, mean))
                self.assertAlmostEqual(result.half_width, half_width, places=5)
                self.assertAlmostEqual(result.low, mean - half_width, places=5)
                self.assertAlmostEqual(result.high, mean + half_width, places=5)
                self.assertAlmostEqual(result.lag1_correlation, lag1, places=12)

    def test_equal_batches_have_no_spread_and_no_correlation(self):
        result = batch_means([7] * 10, 3)
        self.assertEqual((result.means, result.half_width, result.low, result.high,
                          result.lag1_correlation), ((7, 7, 7), 0, 7, 7, None))

    def test_refusals(self):
        cases = [
            ([1, 2, 3], 1, 0.95, "at least 2 batches"),
            ([1, 2, 3], 0, 0.95, "at least 2 batches"),
            ([1, 2], 3, 0.95, "2 values cannot make 3 batches"),
            ([1, 2, 3, 4], 2, 95, "strictly between 0 and 1"),
        ]
        for values, k, level, message in cases:
            with self.subTest(k=k, level=level), self.assertRaises(ValueError) as caught:
                batch_means(values, k, level)
            self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
