# SPDX-License-Identifier: MIT
"""plexa-sweep --paired against the stand-in plexa, whose pairs are known (sweep/fake_plexa):
the differences from the first grid point on the seeds both ran, their intervals, and the
command lines it refuses."""
import unittest

from test_sweep import Sweep, read_csv
from test_sweep_grid import usage_error

PAIRED_COLUMNS = ["n", "s", "p", "pairs", "difference", "sd", "half_width", "ci_low",
                  "ci_high", "correlation", "welch_half_width", "half_width_ratio"]


class Paired(Sweep):
    def test_known_pairs_with_and_without_a_correlation(self):
        result = self.sweep("-n", "10,11,12", "--seeds", "4", "--paired")
        self.assertEqual(result.returncode, 0, result.stderr)
        # -n 10: 100, 110, 120, 130. -n 11: 102, 111, 123, 132, differences 2, 1, 3, 2: mean
        # 2, s = sqrt(2/3), half-width t(0.975; 3) s / 2 = 1.299; the counts move together
        # (r = 510 / sqrt(500 * 522)), and taken as independent samples (Welch, 6.0 degrees
        # of freedom) the half-width would be 22.584. -n 12: 125, 105, 135, 115, differences
        # 25, -5, 15, -15: mean 5, s = sqrt(1000/3), half-width 29.052; uncorrelated, so
        # pairing costs degrees of freedom and gains nothing (Welch: 22.337).
        self.assertEqual(read_csv(self.dir / "paired.csv"), [
            PAIRED_COLUMNS,
            ["11", "1000000", "1000", "4", "2.000", "0.816", "1.299", "0.701", "3.299",
             "0.9983", "22.584", "0.058"],
            ["12", "1000000", "1000", "4", "5.000", "18.257", "29.052", "-24.052", "34.052",
             "0.0000", "22.337", "1.301"],
        ])
        table = result.stdout.decode().splitlines()
        start = next(place for place, line in enumerate(table)
                     if line.split()[:4] == ["n", "s", "p", "pairs"])
        self.assertEqual(table[start + 1].split(), [
            "11", "1000000", "1000", "4", "2.000", "0.701", "3.299", "0.9983", "1.299",
            "22.584", "0.058"])
        self.assertEqual(table[start + 2].split()[0], "12")
        self.assertIn("less that of -n 10 -s 1000000 -p 1000", result.stdout.decode())

    def test_pairs_are_the_seeds_both_points_ran_successfully(self):
        # -n 5 -r 3 fails, so -n 10 pairs with the first, -n 5, on seeds 0 to 2: differences
        # 90, 98, 106, mean 98, s = 8, half-width t(0.975; 2) 8 / sqrt(3) = 19.873. -n 4
        # succeeds on seed 0 alone: one pair, no interval.
        result = self.sweep("-n", "5,10,4", "-r", "0,1,2,3", "--paired",
                            "--paired-out", "-")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(read_csv(self.dir / "runs.csv")[0][0], "n")
        self.assertEqual(result.stdout.decode().splitlines(), [
            ",".join(PAIRED_COLUMNS),
            "10,1000000,1000,3,98.000,8.000,19.873,78.127,117.873,1.0000,23.620,0.841",
            "4,1000000,1000,1,,,,,,,,",
        ])
        self.assertFalse((self.dir / "paired.csv").exists())

    def test_the_table_says_where_an_interval_is_missing(self):
        result = self.sweep("-n", "10,4", "-r", "0,1", "--paired-out", "comparison.csv",
                            "--paired")
        self.assertEqual(result.returncode, 1)
        self.assertIn("1 of 1 grid points share fewer than 2 successful seeds",
                      result.stdout.decode())
        self.assertEqual(read_csv(self.dir / "comparison.csv")[1][:4],
                         ["4", "1000000", "1000", "1"])

    def test_refused_command_lines(self):
        cases = [
            (["--paired"], "--paired compares grid points with the first: give at least two"),
            (["-n", "10,11", "--paired-out", "p.csv"], "--paired-out names the CSV of --paired"),
            (["-n", "10,11", "--paired", "--paired-out", "-", "--runs", "-"],
             "only one of --runs and --paired-out can go to standard output"),
            (["-n", "10,11", "--paired", "--paired-out", "s.csv", "--summary", "./s.csv"],
             "must name different files"),
            (["-n", "10,11", "--paired", "--runs", "paired.csv"], "must name different files"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                self.assertIn(message, usage_error(*argv))


if __name__ == "__main__":
    unittest.main()
