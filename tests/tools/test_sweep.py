# SPDX-License-Identifier: MIT
"""plexa-sweep as a user runs it: against a stand-in plexa whose counts are known (its table
is in sweep/fake_plexa), against the tree's plexa, and with bad command lines."""
import csv
import os
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tool_support import HERE, TOOLS, matplotlib_present, plexa_binary, png_size, run_tool

FAKE = HERE / "sweep" / "fake_plexa"
RUN_COLUMNS = ["n", "s", "p", "seed", "messages", "status", "error", "seconds"]
OUT_OF_MEMORY = "exit status 20: Can't allocate space for the node work queues"


def read_csv(path):
    with open(path, newline="") as stream:
        return list(csv.reader(stream))


class Sweep(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)

    def sweep(self, *arguments, plexa=FAKE):
        return run_tool("plexa-sweep", "--plexa", plexa, *arguments, cwd=self.dir)

    def runs(self, name="runs.csv"):
        """The runs CSV without its seconds column, after checking that column's form."""
        rows = read_csv(self.dir / name)
        self.assertEqual(rows[0], RUN_COLUMNS)
        for row in rows[1:]:
            self.assertRegex(row[-1], r"\A\d+\.\d{3}\Z")
        return [row[:-1] for row in rows[1:]]


class FakePlexa(Sweep):
    def test_runs_in_grid_order_summary_and_a_failed_run(self):
        # -n 8 -r 0 finishes last, and -n 5 -r 3 runs out of memory.
        result = self.sweep("-n", "5,8", "--seeds", "4", "-j", "8", "--summary", "summary.csv")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(self.runs(), [
            ["5", "1000000", "1000", "0", "10", "0", ""],
            ["5", "1000000", "1000", "1", "12", "0", ""],
            ["5", "1000000", "1000", "2", "14", "0", ""],
            ["5", "1000000", "1000", "3", "", "20", OUT_OF_MEMORY],
            ["8", "1000000", "1000", "0", "20", "0", ""],
            ["8", "1000000", "1000", "1", "22", "0", ""],
            ["8", "1000000", "1000", "2", "27", "0", ""],
            ["8", "1000000", "1000", "3", "31", "0", ""],
        ])
        self.assertEqual(result.stderr.decode().splitlines(), [
            f"plexa-sweep: run -n 5 -s 1000000 -p 1000 -r 3 failed: {OUT_OF_MEMORY}",
            "plexa-sweep: 1 of 8 runs failed",
        ])
        # -n 5: 10, 12, 14 (the failed run left out): mean 12, s = 2, half width
        # t(0.975; 2) 2 / sqrt(3) = 4.968. -n 8: 20, 22, 27, 31: mean 25, s = sqrt(74 / 3) =
        # 4.967, half width t(0.975; 3) s / 2 = 7.903.
        self.assertEqual(read_csv(self.dir / "summary.csv"), [
            ["n", "s", "p", "runs", "failed", "mean", "sd", "half_width", "ci_low", "ci_high",
             "min", "max", "confidence"],
            ["5", "1000000", "1000", "4", "1", "12.000", "2.000", "4.968", "7.032", "16.968",
             "10", "14", "0.95"],
            ["8", "1000000", "1000", "4", "0", "25.000", "4.967", "7.903", "17.097", "32.903",
             "20", "31", "0.95"],
        ])
        table = result.stdout.decode().splitlines()
        self.assertEqual(table[1].split(), ["5", "1000000", "1000", "4", "1", "12.000",
                                            "2.000", "7.032", "16.968", "10", "14"])
        self.assertIn("95% confidence interval", result.stdout.decode())

    def test_each_way_a_run_fails(self):
        result = self.sweep("-n", "3,4,6,7,9", "-r", "0,1", "--timeout", "3", "-j", "10",
                            "--summary", "-", "--runs", "failures.csv")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.runs("failures.csv"), [
            ["3", "1000000", "1000", "0", "", "", "killed by SIGKILL"],
            ["3", "1000000", "1000", "1", "", "", "killed by SIGKILL"],
            ["4", "1000000", "1000", "0", "40", "0", ""],
            ["4", "1000000", "1000", "1", "", "20", OUT_OF_MEMORY],
            ["6", "1000000", "1000", "0", "", "0",
             "plexa ran -n 500 -s 1000000 -p 1000 -r 0 instead"],
            ["6", "1000000", "1000", "1", "", "0",
             "plexa ran -n 500 -s 1000000 -p 1000 -r 1 instead"],
            ["7", "1000000", "1000", "0", "", "0", "no \"Messages processed\" line"],
            ["7", "1000000", "1000", "1", "", "0", "no \"Messages processed\" line"],
            ["9", "1000000", "1000", "0", "", "", "timed out after 3 s"],
            ["9", "1000000", "1000", "1", "", "", "timed out after 3 s"],
        ])
        stderr = result.stderr.decode()
        self.assertIn("plexa-sweep: run -n 9 -s 1000000 -p 1000 -r 1 failed: timed out", stderr)
        self.assertIn("plexa-sweep: 9 of 10 runs failed", stderr)
        # One successful run has a mean but no deviation or interval; none has nothing.
        summary = list(csv.reader(result.stdout.decode().splitlines()))
        self.assertEqual(summary[2], ["4", "1000000", "1000", "2", "1", "40.000", "", "", "",
                                      "", "40", "40", "0.95"])
        self.assertEqual(summary[5], ["9", "1000000", "1000", "2", "2"] + [""] * 7 + ["0.95"])

    def test_a_table_on_standard_output_says_where_an_interval_is_missing(self):
        result = self.sweep("-n", "4,5", "-r", "0,1,2", "--quiet")
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[1].split(), ["4", "1000000", "1000", "3", "2", "40.000", "-",
                                            "-", "-", "40", "40"])
        self.assertIn("1 of 2 grid points have fewer than 2 successful runs, and so no "
                      "interval.", lines)

    def test_an_interrupt_keeps_the_finished_runs_and_ends_those_under_way(self):
        # Grid order: -n 5 (finishes), -n 9 (never ends), -n 8 (finishes, after the -n 9
        # runs in grid order). An interrupt must leave both finished groups in the file and
        # no stand-in running.
        pids = self.dir / "pids"
        pids.mkdir()
        process = subprocess.Popen(
            [str(TOOLS / "plexa-sweep"), "--plexa", str(FAKE), "-n", "5,9,8", "-r", "0,1,2",
             "-j", "4"], cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=dict(os.environ, FAKE_PLEXA_PIDS=str(pids)),
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        deadline = time.monotonic() + 60
        while sum(pid.read_text() == "done" for pid in pids.iterdir()) < 6:
            self.assertLess(time.monotonic(), deadline, "the sweep did not get going")
            time.sleep(0.05)
        # Each finished stand-in is reaped by plexa-sweep just before it takes the result
        # in; wait until all six are gone, then give it a moment for the last result.
        finished = [int(pid.name) for pid in pids.iterdir() if pid.read_text() == "done"]
        while any(_alive(pid) for pid in finished):
            self.assertLess(time.monotonic(), deadline, "the finished runs were not reaped")
            time.sleep(0.05)
        time.sleep(0.3)
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130)
        self.assertEqual(stderr.decode(), "plexa-sweep: interrupted\n")
        self.assertEqual([row[3:5] for row in self.runs()], [
            ["0", "10"], ["1", "12"], ["2", "14"], ["0", "20"], ["1", "22"], ["2", "27"]])
        for pid in pids.iterdir():
            with self.assertRaises(ProcessLookupError, msg=f"run {pid.name} still alive"):
                os.kill(int(pid.name), 0)

    def test_usage_errors_run_nothing(self):
        cases = [
            (["-n", "1", "-p", "1"], "with a single node -p must be at least 2"),
            (["-n", "5", "-s", "2147483647"], "the stop time must be at most 2147482648"),
            (["-p", "1,x"], "-p: 'x' is not an integer"),
            (["--frobnicate"], "unrecognized arguments: --frobnicate"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                result = self.sweep(*argv)
                self.assertEqual(result.returncode, 2)
                self.assertIn("plexa-sweep: error: ", result.stderr.decode())
                self.assertIn(message, result.stderr.decode())
                self.assertFalse((self.dir / "runs.csv").exists())

    def test_a_runs_file_that_cannot_be_written(self):
        result = self.sweep("-n", "5", "--runs", self.dir / "missing" / "runs.csv")
        self.assertEqual(result.returncode, 1)
        self.assertIn("missing/runs.csv: cannot write", result.stderr.decode())

    @unittest.skipUnless(matplotlib_present(), "matplotlib is not installed")
    def test_chart_of_the_stated_size(self):
        for argv, size in ((["-n", "5,8", "-p", "10,20", "--seeds", "4"], (640, 480)),
                           (["-n", "4", "-r", "0"], (300, 200))):
            with self.subTest(argv=argv):
                chart = self.dir / "chart.png"
                result = self.sweep(*argv, "--chart", chart, "--size", "%dx%d" % size,
                                    "--x", "p")
                self.assertIn(result.returncode, (0, 1), result.stderr)
                self.assertEqual(png_size(chart), size)
                chart.unlink()


@unittest.skipUnless(plexa_binary(), "no plexa from the tree (run through ctest)")
class RealPlexa(Sweep):
    def test_counts_are_plexas_own(self):
        result = self.sweep("-n", "3,10", "-s", "20,1000", "-p", "5,100", "-r", "0,7",
                            plexa=plexa_binary())
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = {tuple(row[:4]): row[4:] for row in self.runs()}
        self.assertEqual(len(rows), 16)
        self.assertEqual(rows[("3", "20", "5", "0")], ["19", "0", ""])
        self.assertEqual(rows[("10", "1000", "100", "7")], ["112", "0", ""])
        for (n, s, p, seed), (messages, _, _) in rows.items():
            own = subprocess.run([plexa_binary(), "-n", n, "-s", s, "-p", p, "-r", seed],
                                 capture_output=True, check=True).stdout
            self.assertIn(f"Messages processed: {messages}\r\n".encode(), own)


if __name__ == "__main__":
    unittest.main()


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True
