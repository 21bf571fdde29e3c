# SPDX-License-Identifier: MIT
"""Student's t quantiles against published values, and confidence intervals worked by hand."""
import math
import unittest

import tool_support  # noqa: F401  (puts the tools' modules on the path)
from plexatools.confidence import Estimate, incomplete_beta, t_quantile


class IncompleteBeta(unittest.TestCase):
    def test_closed_forms(self):
        # I_x(a, 1) = x^a, I_x(1, b) = 1 - (1 - x)^b, and I_x(a, a) is 1/2 at x = 1/2; the
        # cases cover both sides of the switch to the symmetric fraction.
        for x in (0.01, 0.3, 0.5, 0.8, 0.999):
            for a in (0.5, 1.0, 3.0, 40.0):
                with self.subTest(x=x, a=a):
                    self.assertAlmostEqual(incomplete_beta(x, a, 1.0), x ** a, places=12)
                    self.assertAlmostEqual(incomplete_beta(x, 1.0, a), 1 - (1 - x) ** a,
                                           places=12)
        for a in (0.5, 2.0, 500.0):
            self.assertAlmostEqual(incomplete_beta(0.5, a, a), 0.5, places=12)
        self.assertEqual((incomplete_beta(0.0, 2, 3), incomplete_beta(1.0, 2, 3)), (0.0, 1.0))


class Quantile(unittest.TestCase):
    def test_published_values(self):
        table = [  # (p, degrees of freedom, t), as in the usual printed tables
            (0.975, 1, 12.7062), (0.975, 2, 4.3027), (0.975, 3, 3.1824), (0.975, 9, 2.2622),
            (0.975, 29, 2.0452), (0.975, 1000, 1.9623), (0.995, 5, 4.0321),
            (0.95, 10, 1.8125), (0.9995, 1, 636.6192), (0.9, 20, 1.3253),
        ]
        for p, df, expected in table:
            with self.subTest(p=p, df=df):
                self.assertAlmostEqual(t_quantile(p, df), expected, places=4)

    def test_symmetry_and_cauchy(self):
        # With one degree of freedom t is Cauchy: its quantile is tan(pi (p - 1/2)).
        for p in (0.6, 0.75, 0.99):
            self.assertAlmostEqual(t_quantile(p, 1), math.tan(math.pi * (p - 0.5)), places=9)
            self.assertAlmostEqual(t_quantile(1 - p, 7), -t_quantile(p, 7), places=12)
        self.assertEqual(t_quantile(0.5, 4), 0.0)

    def test_refuses_what_has_no_quantile(self):
        for p, df in ((0.0, 3), (1.0, 3), (1.5, 3), (0.975, 0)):
            with self.subTest(p=p, df=df), self.assertRaises(ValueError):
                t_quantile(p, df)


class Interval(unittest.TestCase):
    def test_worked_by_hand(self):
        # 10, 12, 14: mean 12, s = sqrt(8 / 2) = 2, half width t(0.975; 2) 2 / sqrt(3) =
        # 4.302653 x 1.154701 = 4.968275.
        e = Estimate([10, 12, 14])
        self.assertEqual((e.count, e.mean, e.sd, e.minimum, e.maximum), (3, 12, 2, 10, 14))
        self.assertAlmostEqual(e.half_width, 4.968275, places=5)
        self.assertAlmostEqual(e.low, 7.031725, places=5)
        self.assertAlmostEqual(e.high, 16.968275, places=5)
        # 20, 22, 27, 31: mean 25, squares 25 + 9 + 4 + 36 = 74, s = sqrt(74 / 3) = 4.966555,
        # half width t(0.975; 3) s / 2 = 3.182446 x 2.483277 = 7.902897.
        e = Estimate([20, 22, 27, 31])
        self.assertAlmostEqual(e.sd, 4.966555, places=5)
        self.assertAlmostEqual(e.half_width, 7.902897, places=5)
        # At 99% the same values: t(0.995; 3) = 5.840909, half width 5.840909 x 2.483277 =
        # 14.50460.
        self.assertAlmostEqual(Estimate([20, 22, 27, 31], 0.99).half_width, 14.50460, places=4)

    def test_too_few_values_for_an_interval(self):
        one = Estimate([7])
        self.assertEqual((one.count, one.mean, one.minimum, one.maximum), (1, 7, 7, 7))
        self.assertEqual((one.sd, one.half_width, one.low, one.high), (None,) * 4)
        none = Estimate([])
        self.assertEqual((none.count, none.mean, none.minimum, none.sd, none.low),
                         (0, None, None, None, None))

    def test_equal_values_have_no_spread(self):
        e = Estimate([501907] * 5)
        self.assertEqual((e.mean, e.sd, e.low, e.high), (501907, 0, 501907, 501907))

    def test_level_must_be_a_fraction(self):
        for level in (0, 1, 95):
            with self.subTest(level=level), self.assertRaises(ValueError):
                Estimate([1, 2], level)


if __name__ == "__main__":
    unittest.main()
