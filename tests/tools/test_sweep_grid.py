# SPDX-License-Identifier: MIT
"""plexa-sweep's grid: value lists and ranges, the order of the runs, and the values plexa
would refuse or misread, all refused before anything runs."""
import contextlib
import io
import unittest

import tool_support  # noqa: F401  (puts the tools' modules on the path)
from plexatools.sweep import checked_options, parser
from plexatools.sweep_grid import Grid, GridError, Point, parse_values


def options(*argv):
    return checked_options(parser(), list(argv))


def usage_error(*argv):
    """argparse's message for a command line that it refuses."""
    stderr = io.StringIO()
    with contextlib.redirect_stderr(stderr), unittest.TestCase().assertRaises(SystemExit) as exit:
        options(*argv)
    assert exit.exception.code == 2, exit.exception.code
    return stderr.getvalue()


class Values(unittest.TestCase):
    def test_lists_and_ranges(self):
        cases = [
            ("500", [500]),
            ("100,500,1000", [100, 500, 1000]),
            ("1000,100", [1000, 100]),               # the order given is kept
            ("100:500:200", [100, 300, 500]),        # both ends included
            ("100:550:200", [100, 300, 500]),        # ... when the step lands on them
            ("3:6", [3, 4, 5, 6]),
            ("10:0:-5", [10, 5, 0]),
            ("7:7:3", [7]),
            ("-5,+3, 8", [-5, 3, 8]),
            ("1:3,10,20:40:10", [1, 2, 3, 10, 20, 30, 40]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_values(text, "-n"), expected)

    def test_refused_lists(self):
        cases = [
            ("", "'' is not an integer"),
            ("1,,2", "'' is not an integer"),
            ("1.5", "'1.5' is not an integer"),
            ("1e3", "'1e3' is not an integer"),
            ("ten", "'ten' is not an integer"),
            ("5:1", "never reaches 1 from 5"),
            ("1:5:-1", "never reaches 5 from 1"),
            ("1:5:0", "a step of 0"),
            ("1:2:3:4", "a range is LOW:HIGH or LOW:HIGH:STEP"),
            ("3,4,3", "3 is given twice"),
            ("1:10,5", "5 is given twice"),
            ("0:1000000", "more than 100000 values"),
        ]
        for text, message in cases:
            with self.subTest(text=text), self.assertRaises(GridError) as caught:
                parse_values(text, "-p")
            self.assertIn(message, str(caught.exception))
            self.assertTrue(str(caught.exception).startswith("-p: "))


class Order(unittest.TestCase):
    def test_cartesian_product_with_seeds_innermost(self):
        grid = options("-n", "3,10", "-p", "5,100", "--seeds", "2", "--first-seed", "7").grid
        self.assertEqual(grid.varying, ["n", "p"])
        self.assertEqual([(run.index, run.arguments()) for run in grid.runs()], [
            (0, "-n 3 -s 1000000 -p 5 -r 7"), (1, "-n 3 -s 1000000 -p 5 -r 8"),
            (2, "-n 3 -s 1000000 -p 100 -r 7"), (3, "-n 3 -s 1000000 -p 100 -r 8"),
            (4, "-n 10 -s 1000000 -p 5 -r 7"), (5, "-n 10 -s 1000000 -p 5 -r 8"),
            (6, "-n 10 -s 1000000 -p 100 -r 7"), (7, "-n 10 -s 1000000 -p 100 -r 8"),
        ])
        self.assertEqual(len(grid), 8)

    def test_plexa_defaults_and_default_seeds(self):
        grid = options().grid
        self.assertEqual(grid.points, [Point(500, 1000000, 1000)])
        self.assertEqual(grid.seeds, list(range(10)))
        self.assertEqual(options("-r", "5,-1,2147483647").grid.seeds, [5, -1, 2147483647])
        self.assertEqual(options("--first-seed", "-3", "--seeds", "2").grid.seeds, [-3, -2])

    def test_negative_values_after_their_option(self):
        # "-s -100:100:100" must not read as an option "-1...".
        grid = options("-s", "-100:100:100", "-r", "-2,-1", "-n", "4").grid
        self.assertEqual(grid.lists["s"], [-100, 0, 100])
        self.assertEqual(grid.seeds, [-2, -1])


class Refused(unittest.TestCase):
    def test_values_plexa_would_refuse_or_misread(self):
        cases = [
            (["-n", "-1"], "-n -1: the nodes must lie between 0 and 2147483647"),
            (["-n", "2147483648"], "-n 2147483648: the nodes must lie between"),
            (["-p", "0"], "-p 0: the max processing time must lie between 1 and 2147483647"),
            (["-s", "-2147483649"], "-s -2147483649: the stop time must lie between"),
            (["-r", "2147483648"], "-r 2147483648: a seed must lie between"),
            (["-n", "1", "-p", "1"], "with a single node -p must be at least 2"),
            (["-n", "3", "-p", "3", "-s", "2147483646"],
             "the stop time must be at most 2147483645 with -n 3 and -p 3"),
            (["-n", "10,2000", "-p", "3", "-s", "2147481650"],
             "the stop time must be at most 2147481648 with -n 2000 and -p 3"),
            (["-n", "5x"], "-n: '5x' is not an integer"),
            (["--seeds", "0"], "the number of seeds must lie between 1 and 100000"),
            (["--seeds", "3", "--first-seed", "2147483646"], "every seed must lie between"),
            (["-r", "1,2", "--seeds", "2"], "cannot be combined with --seeds"),
            (["-r", "1,1"], "-r: 1 is given twice"),
            (["-n", "0:99", "-s", "0:99", "-p", "1:99", "--seeds", "20"], "more than 1000000"),
            (["-j", "0"], "--jobs 0"),
            (["--timeout", "0"], "--timeout 0"),
            (["--confidence", "95"], "--confidence 95: a level lies strictly between 0 and 1"),
            (["--size", "50x50"], "between 100 and 10000 pixels"),
            (["--x", "r"], "argument --x: invalid choice: 'r'"),
            (["--runs", "-", "--summary", "-"], "only one of --runs and --summary"),
            (["--bogus"], "unrecognized arguments: --bogus"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                self.assertIn(message, usage_error(*argv))

    def test_a_range_reaching_the_limit_is_accepted(self):
        grid = Grid({"n": [3], "p": [3], "s": [2147483645]}, [0])
        self.assertEqual(grid.points, [Point(3, 2147483645, 3)])


if __name__ == "__main__":
    unittest.main()
