# SPDX-License-Identifier: MIT
"""The paired comparison on common seeds, on pairs worked out by hand."""
import math
import unittest

import tool_support  # noqa: F401  (puts the tools' modules on the path)
from plexatools.confidence import t_quantile
from plexatools.paired import paired_difference

A = [10, 12, 14, 16]
# A's squares are 9 + 1 + 1 + 9 = 20, s^2 = 20 / 3, and every b below has the same, so
# Welch's degrees of freedom are 2 (4 - 1) = 6 and its half width t(0.975; 6)
# sqrt(2 x 20 / 3 / 4) = 2.446912 x 1.825742 = 4.467429.
WELCH_HALF_WIDTH = 4.467429


class Difference(unittest.TestCase):
    def test_worked_by_hand(self):
        cases = [
            # b = a + 3: every difference is 3, no spread, correlation 1; pairing removes
            # the whole interval.
            ("constant shift", A, [13, 15, 17, 19], 3, 0, 0, 1, WELCH_HALF_WIDTH, 6, 0),
            # Differences 3, -1, 1, 1: mean 1, squares 4 + 4 + 0 + 0 = 8, s = sqrt(8 / 3) =
            # 1.632993, half width t(0.975; 3) s / 2 = 3.182446 x 0.816497 = 2.598457. b's
            # deviations -1, -3, 1, 3 give products 3 + 3 + 1 + 9 = 16, r = 16 / 20.
            ("correlated", A, [13, 11, 15, 17], 1, 1.632993, 2.598457, 0.8,
             WELCH_HALF_WIDTH, 6, 2.598457 / WELCH_HALF_WIDTH),
            # b reversed: differences 6, 2, -2, -6, squares 80, s = sqrt(80 / 3) = 5.163978,
            # half width 3.182446 x 2.581989 = 8.217041, r = -1: pairing costs.
            ("anticorrelated", A, [16, 14, 12, 10], 0, 5.163978, 8.217041, -1,
             WELCH_HALF_WIDTH, 6, 8.217041 / WELCH_HALF_WIDTH),
            # a does not vary: no correlation, and Welch's interval is the paired one.
            # Differences -1, 0, 4: mean 1, squares 14, s = sqrt(7); both half widths
            # t(0.975; 2) sqrt(7 / 3) = 4.302653 x 1.527525 = 6.572410, with 3 - 1 degrees.
            ("one sample constant", [5, 5, 5], [4, 5, 9], 1, math.sqrt(7), 6.572410, None,
             6.572410, 2, 1),
            # Neither varies: nothing to compare the zero half width with.
            ("both constant", [1, 1], [2, 2], 1, 0, 0, None, 0, None, None),
        ]
        for (name, a, b, mean, sd, half_width, correlation, welch_half_width, welch_df,
             ratio) in cases:
            with self.subTest(name):
                result = paired_difference(a, b)
                self.assertEqual((result.pairs, result.mean_difference, result.confidence),
                                 (len(a), mean, 0.95))
                self.assertAlmostEqual(result.sd_difference, sd, places=5)
                self.assertAlmostEqual(result.half_width, half_width, places=5)
                self.assertAlmostEqual(result.low, mean - half_width, places=5)
                self.assertAlmostEqual(result.high, mean + half_width, places=5)
                self.assertAlmostEqual(result.welch_half_width, welch_half_width, places=5)
                for field, expected in (("correlation", correlation), ("welch_df", welch_df),
                                        ("half_width_ratio", ratio)):
                    actual = getattr(result, field)
                    if expected is None:
                        self.assertIsNone(actual, field)
                    else:
                        self.assertAlmostEqual(actual, expected, places=5, msg=field)

    def test_unequal_variances(self):
        # a = 1, 2, 3: s^2 = 1; b = 2, 4, 9: mean 5, squares 9 + 1 + 16 = 26, s^2 = 13. The
        # squared standard errors are 1/3 and 13/3, so Welch's degrees of freedom are
        # (14/3)^2 / ((1/9 + 169/9) / 2) = 196/85 = 2.306, between the paired test's 2 and
        # 4, and its half width t(0.975; 196/85) sqrt(14/3). Products of deviations
        # (-1)(-3) + 0 + (1)(4) = 7 give r = 7 / sqrt(2 x 26). Differences 1, 2, 6: mean
        # 3, squares 14, half width t(0.975; 2) sqrt(7/3) = 6.572410.
        result = paired_difference([1, 2, 3], [2, 4, 9])
        self.assertAlmostEqual(result.welch_df, 196 / 85, places=12)
        welch = t_quantile(0.975, 196 / 85) * math.sqrt(14 / 3)
        self.assertTrue(3.182446 < welch / math.sqrt(14 / 3) < 4.302653)
        self.assertAlmostEqual(result.welch_half_width, welch, places=9)
        self.assertAlmostEqual(result.correlation, 7 / math.sqrt(52), places=12)
        self.assertEqual(result.mean_difference, 3)
        self.assertAlmostEqual(result.half_width, 6.572410, places=5)

    def test_level(self):
        # The correlated pairs at 99%: t(0.995; 3) = 5.840909, half width 5.840909 x
        # 0.816497 = 4.769082.
        result = paired_difference(A, [13, 11, 15, 17], 0.99)
        self.assertEqual(result.confidence, 0.99)
        self.assertAlmostEqual(result.half_width, 4.769082, places=5)

    def test_refusals(self):
        cases = [
            ([1], [2], 0.95, "at least 2 pairs"),
            ([], [], 0.95, "at least 2 pairs"),
            ([1, 2], [1, 2, 3], 0.95, "not 2 and 3"),
            ([1, 2], [3, 4], 1.0, "strictly between 0 and 1"),
            ([1, 2], [3, 4], 0.0, "strictly between 0 and 1"),
        ]
        for a, b, level, message in cases:
            with self.subTest(a=a, b=b, level=level), self.assertRaises(ValueError) as caught:
                paired_difference(a, b, level)
            self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
