# SPDX-License-Identifier: MIT
"""plexa-sweep --precision against the stand-in plexa (sweep/fake_plexa: -n 13 counts 90 on
an even seed and 110 on an odd one, -n 14 always 50): the seeds each point runs, the points
said not to reach the precision, and the command lines it refuses."""
import unittest

from test_sweep import Sweep, read_csv
from test_sweep_grid import usage_error

# With -n 13 the relative half-width after k seeds (half of them 90, half 110) is
# t(0.975; k - 1) sd / sqrt(k) / 100: 0.184 after 4, 0.115 after 6, 0.0894 after 8,
# 0.0754 after 10, 0.0663 after 12.


class Precision(Sweep):
    def seeds_run(self):
        """(n, seed) of each run, in the runs CSV's order."""
        return [(int(row[0]), int(row[3])) for row in self.runs()]

    def test_seeds_are_added_a_round_at_a_time_until_the_interval_is_narrow_enough(self):
        result = self.sweep("-n", "13,14,15", "--seeds", "4", "--precision", "0.1",
                            "--summary", "summary.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        # -n 14 and -n 15 (a count of 0 every time, so no spread around a mean of 0) are
        # exact at once; -n 13 needs a second round of 4 seeds.
        self.assertEqual(self.seeds_run(), [(13, seed) for seed in range(4)]
                         + [(14, seed) for seed in range(4)]
                         + [(15, seed) for seed in range(4)]
                         + [(13, seed) for seed in range(4, 8)])
        summary = read_csv(self.dir / "summary.csv")
        self.assertEqual(summary[0][-2:], ["confidence", "precision_reached"])
        self.assertEqual([(row[0], row[3], row[7], row[-1]) for row in summary[1:]],
                         [("13", "8", "8.937", "yes"), ("14", "4", "0.000", "yes"),
                          ("15", "4", "0.000", "yes")])

    def test_points_that_stop_at_the_most_seeds_are_named(self):
        cases = [
            # 4, then 4 more, then the 2 left to --max-seeds.
            (["-n", "13,14", "--seeds", "4", "--precision", "0.05", "--max-seeds", "10"],
             {13: list(range(10)), 14: list(range(4))},
             "-n 13 -s 1000000 -p 1000: the half-width 7.541 is 0.0754 of the mean 100.000 "
             "after 10 runs, above the 0.05 asked"),
            # --max-seeds defaults to 10 times the first round's seeds.
            (["-n", "13", "--seeds", "2", "--precision", "0.01"], {13: list(range(20))},
             "-n 13 -s 1000000 -p 1000: the half-width 4.802 is 0.048 of the mean 100.000 "
             "after 20 runs, above the 0.01 asked"),
            # Every run of -n 3 fails: it runs every seed and never has an interval.
            (["-n", "3", "--seeds", "1", "--precision", "0.5", "--max-seeds", "3"],
             {3: [0, 1, 2]}, "-n 3 -s 1000000 -p 1000: no interval after 3 runs (3 failed)"),
        ]
        for argv, seeds, message in cases:
            with self.subTest(argv=argv):
                result = self.sweep(*argv, "--summary", "summary.csv")
                runs = self.seeds_run()
                self.assertEqual({n: [seed for key, seed in runs if key == n] for n in seeds},
                                 seeds)
                self.assertIn(f"plexa-sweep: {message}", result.stderr.decode())
                reached = [row[-1] for row in read_csv(self.dir / "summary.csv")[1:]]
                self.assertEqual(reached, ["no"] + ["yes"] * (len(seeds) - 1))

    def test_added_seeds_follow_the_largest_given(self):
        # 4 and 7 (90, 110), then 8 to 13 two at a time: 0.115 after 6 is not enough.
        result = self.sweep("-n", "13", "-r", "4,7", "--precision", "0.1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.seeds_run(), [(13, seed) for seed in (4, 7, 8, 9, 10, 11, 12,
                                                                     13)])

    def test_points_that_went_further_are_compared_on_the_seeds_they_share(self):
        result = self.sweep("-n", "14,13", "--seeds", "4", "--precision", "0.1", "--paired")
        self.assertEqual(result.returncode, 0, result.stderr)
        # -n 13 ran 8 seeds, -n 14 only 4: 90, 110, 90, 110 less 50 each.
        self.assertEqual(read_csv(self.dir / "paired.csv")[1][:5],
                         ["13", "1000000", "1000", "4", "50.000"])

    def test_refused_command_lines(self):
        cases = [
            (["--precision", "0"], "--precision 0: the half-width is asked as a fraction"),
            (["--precision", "-0.5"], "--precision -0.5: the half-width is asked"),
            (["--precision", "nan"], "--precision nan: the half-width is asked"),
            (["--max-seeds", "20"], "--max-seeds is the limit of --precision"),
            (["--seeds", "5", "--precision", "0.1", "--max-seeds", "4"],
             "--max-seeds 4: at least the 5 seeds of the first round"),
            (["--first-seed", "2147483630", "--precision", "0.1"],
             "the seeds added after 2147483639 would pass 2147483647"),
            (["-n", "1:10", "--precision", "0.1", "--max-seeds", "100001"],
             "more than 1000000"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                self.assertIn(message, usage_error(*argv))


if __name__ == "__main__":
    unittest.main()
