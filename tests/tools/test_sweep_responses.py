# SPDX-License-Identifier: MIT
"""plexa-sweep --responses: the figures of each traced run against plexa-stats' own on the
same run's trace, their summary, runs whose traces fail, a trace that is never held, and the
refused warm-ups."""
from __future__ import annotations

import csv
import io
import os
import pickle
import re
import statistics
import subprocess
import tempfile
import tracemalloc
import unittest
from pathlib import Path
from typing import Dict, List, Tuple

import test_sweep_plexa
from tool_support import TOOLS, TRACES, plexa_binary, run_tool

from plexatools.responses import NAMES, SUMMARY_COLUMNS, Responses
from plexatools.sweep_grid import Point, Run
from plexatools.sweep_tables import PointSummary, write_summary
from plexatools.sweep_traced import TracedResult, traced_run

PLEXA = plexa_binary()
HAND_TRACE = TRACES / "busy_queue_self_send.txt"

# Runs the real plexa (REAL_PLEXA) and passes its output on, except that seed 1's trace is
# cut after 40 lines with exit status 1, and seed 2's count is one more than plexa's.
SPOILER = """#!/usr/bin/python3
import os, subprocess, sys
arguments = sys.argv[1:]
seed = arguments[arguments.index("-r") + 1]
plexa = subprocess.Popen([os.environ["REAL_PLEXA"], *arguments], stdout=subprocess.PIPE)
for number, line in enumerate(plexa.stdout, 1):
    text = line.strip(b"\\r\\n")
    if seed == "1" and number > 40:
        plexa.kill()
        sys.exit(1)
    if seed == "2" and text.startswith(b"Messages processed: "):
        line = line.replace(text, b"Messages processed: %d" % (int(text[20:]) + 1))
    sys.stdout.buffer.write(line)
sys.exit(plexa.wait())
"""


def read_csv(path: Path) -> List[Dict[str, str]]:
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


class Scratch(unittest.TestCase):
    def setUp(self) -> None:
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)

    def sweep(self, *arguments: object) -> subprocess.CompletedProcess:
        return run_tool("plexa-sweep", "--plexa", PLEXA, "-q", *arguments, cwd=self.dir)


@unittest.skipUnless(PLEXA, "needs the tree's plexa (run through CTest)")
class AgainstPlexaStats(Scratch):
    def expected(self, n: int, s: int, p: int, seed: int, warmup: int) -> Dict[str, float]:
        """The run's figures from plexa-stats on a trace file of the same run: its per-node
        CSV summed over the nodes, and its summary's mean wait after a queue."""
        trace = self.dir / "trace.txt"
        with open(trace, "wb") as stream:
            subprocess.run([PLEXA, "-n", str(n), "-s", str(s), "-p", str(p), "-r", str(seed),
                            "-t"], stdout=stream, check=True)
        nodes_csv = self.dir / "nodes.csv"
        result = run_tool("plexa-stats", "--nodes", nodes_csv, "--warmup", warmup, trace)
        self.assertEqual(result.returncode, 0, result.stderr)
        nodes = read_csv(nodes_csv)
        self.assertEqual(len(nodes), n)
        window = s - warmup
        waits = re.search(r"^Joined work queues .*\(mean wait ([\d.]+)\)", result.stdout.decode(),
                          re.MULTILINE)
        assert waits is not None, result.stdout
        return {
            "throughput": sum(int(row["processed"]) for row in nodes) / window,
            "mean_utilisation": sum(int(row["busy_time"]) for row in nodes) / (n * window),
            # Each node's mean is written with 6 decimals.
            "time_mean_queue_per_node": sum(float(row["mean_queue"]) for row in nodes) / n,
            "longest_queue": max(int(row["longest_queue"]) for row in nodes),
            # Written with 1 decimal: "... began processing after waiting (mean wait 64.4)".
            "mean_wait": float(waits.group(1)),
        }

    def test_each_runs_figures_are_plexa_stats_and_the_summary_their_mean(self) -> None:
        tolerance = {"throughput": 1e-12, "mean_utilisation": 1e-12,
                     "time_mean_queue_per_node": 1e-6, "longest_queue": 0, "mean_wait": 0.05}
        for warmup in (0, 1500):
            with self.subTest(warmup=warmup):
                result = self.sweep("--responses", "--warmup", warmup, "-n", "7,30", "-s",
                                    "4000", "-p", "60", "-r", "3,11", "--summary", "summary.csv")
                self.assertEqual(result.returncode, 0, result.stderr)
                runs = read_csv(self.dir / "runs.csv")
                self.assertEqual(len(runs), 4)
                for run in runs:
                    expected = self.expected(int(run["n"]), 4000, 60, int(run["seed"]), warmup)
                    for name in NAMES:
                        self.assertAlmostEqual(float(run[name]), expected[name],
                                               delta=tolerance[name], msg=(run, name))
                summary = read_csv(self.dir / "summary.csv")
                for point in summary:
                    values = {name: [float(run[name]) for run in runs if run["n"] == point["n"]]
                              for name in NAMES}
                    for name in NAMES:
                        self.assertEqual(point[f"{name}_runs"], "2")
                        self.assertAlmostEqual(float(point[f"{name}_mean"]),
                                               statistics.mean(values[name]), places=6)
                        self.assertAlmostEqual(float(point[f"{name}_sd"]),
                                               statistics.stdev(values[name]), places=6)
                table = result.stdout.decode()
                self.assertIn("time_mean_queue_per_node", table)
                self.assertIn("over the nodes and over the time from the warm-up", table)

    def test_the_count_columns_are_those_of_an_untraced_sweep(self) -> None:
        grid = ("-n", "5,12", "-s", "3000", "-p", "40", "--seeds", "3")
        plain = self.sweep(*grid, "--runs", "plain.csv", "--summary", "plain_summary.csv")
        traced = self.sweep(*grid, "--responses", "--summary", "summary.csv")
        for result in (plain, traced):
            self.assertEqual(result.returncode, 0, result.stderr)
        before = [{key: row[key] for key in row if key != "seconds"}
                  for row in read_csv(self.dir / "plain.csv")]
        after = [{key: row[key] for key in before[0]} for row in read_csv(self.dir / "runs.csv")]
        self.assertEqual(after, before)
        plain_summary = (self.dir / "plain_summary.csv").read_text().splitlines()
        summary = (self.dir / "summary.csv").read_text().splitlines()
        self.assertEqual(summary[0], plain_summary[0] + "," + ",".join(SUMMARY_COLUMNS))
        for plain_row, row in zip(plain_summary[1:], summary[1:]):
            self.assertTrue(row.startswith(plain_row + ","), (plain_row, row))
        # The count's table comes first, as it does untraced.
        self.assertTrue(traced.stdout.decode().startswith(plain.stdout.decode()))

    def test_a_failing_trace_fails_its_run_and_the_others_go_on(self) -> None:
        spoiler = test_sweep_plexa.executable(self.dir / "spoiler", SPOILER)
        result = subprocess.run(
            [str(TOOLS / "plexa-sweep"), "--plexa", str(spoiler), "-q", "--responses", "-n",
             "6", "-s", "2000", "-p", "30", "-r", "0,1,2", "--summary", "summary.csv"],
            cwd=self.dir, env=dict(os.environ, REAL_PLEXA=str(PLEXA)), capture_output=True,
            timeout=600)
        self.assertEqual(result.returncode, 1)
        good, cut, miscounted = read_csv(self.dir / "runs.csv")
        self.assertEqual(good["error"], "")
        self.assertGreater(float(good["throughput"]), 0)
        self.assertRegex(cut["error"], r"\Aexit status 1: truncated")
        self.assertRegex(miscounted["error"], r"plexa's count is \d+, but the trace has \d+ "
                                              r"messages processed")
        for failed in (cut, miscounted):
            self.assertEqual([failed[name] for name in NAMES], [""] * len(NAMES))
        (point,) = read_csv(self.dir / "summary.csv")
        self.assertEqual((point["runs"], point["failed"], point["throughput_runs"]),
                         ("3", "2", "1"))
        self.assertIn("2 of 3 runs failed", result.stderr.decode())

    def test_the_trace_is_read_from_the_pipe_and_never_held(self) -> None:
        def size_and_peak(stop: int) -> Tuple[int, int, TracedResult]:
            arguments = ["-n", "100", "-s", str(stop), "-p", "200", "-r", "4"]
            with subprocess.Popen([PLEXA, *arguments, "-t"], stdout=subprocess.PIPE) as plexa:
                assert plexa.stdout is not None
                size = sum(len(block) for block in iter(lambda: plexa.stdout.read(1 << 16), b""))
            run = Run(0, Point(100, stop, 200), 4)
            tracemalloc.start()
            try:
                result = traced_run(PLEXA, run, None, 0)
                _, peak = tracemalloc.get_traced_memory()
            finally:
                tracemalloc.stop()
            assert result is not None
            self.assertEqual(result.error, "")
            self.assertIsNotNone(result.responses)
            return size, peak, result

        short_size, short_peak, _ = size_and_peak(50000)
        long_size, long_peak, result = size_and_peak(200000)
        self.assertGreater(short_size, 5_000_000)
        # Blocks of the pipe and a few numbers a node: far less than the trace, and no more
        # for a trace four times as long.
        self.assertLess(long_peak, long_size // 4, f"{long_peak} bytes for {long_size}")
        self.assertLess(long_peak, short_peak * 1.5 + 65536,
                        f"{long_peak} bytes for {long_size}, {short_peak} for {short_size}")
        # A cluster's worker gets the function and gives back the result by pickling.
        self.assertIs(pickle.loads(pickle.dumps(traced_run)), traced_run)
        again = pickle.loads(pickle.dumps(result))
        self.assertEqual((again, again.responses), (result, result.responses))


class HandWorked(Scratch):
    """busy_queue_self_send.txt: 3 nodes, stop time 20. Processings end at 3 (node 2), 6, 11
    (node 1) and 14 (node 2); node 1 is busy 0-6, 6-11 and 11-25, node 2 0-3, 12-14 and
    14-30, node 3 never. Node 1's queue holds one message over 4-6 (its wait 2) and one over
    6-11 (its wait 5); no other queue holds any."""

    def test_the_figures_of_a_trace_worked_out_by_hand(self) -> None:
        cat = test_sweep_plexa.executable(self.dir / "cat", f'#!/bin/sh\nexec cat "{HAND_TRACE}"\n')
        cases = {
            # 4 processed in 20; busy 20 + 11 of 60; waits (2 + 5) / 2; queue 2 + 5 of 60.
            0: ("0.2", 31 / 60, "3.5", 7 / 60, "1"),
            # From 5: 3 processed in 15; busy 1 + 5 + 9 and 2 + 6 of 45; both waits end
            # after 5; queue 1 + 5 of 45; node 1's queue holds 1 when the window opens.
            5: ("0.2", 23 / 45, "3.5", 6 / 45, "1"),
            # From 12: 1 processed in 8; busy 8 and 8 of 24; no wait ends, no queue.
            12: ("0.125", 16 / 24, "", 0.0, "0"),
        }
        for warmup, (throughput, utilisation, wait, queue, longest) in cases.items():
            with self.subTest(warmup=warmup):
                result = run_tool("plexa-sweep", "--plexa", cat, "-q", "--responses",
                                  "--warmup", warmup, "-n", "3", "-s", "20", "-p", "20", "-r",
                                  "0", "--runs", "-", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                (row,) = csv.DictReader(io.StringIO(result.stdout.decode()))
                self.assertEqual(row["messages"], "4")
                self.assertEqual((row["throughput"], row["mean_wait"], row["longest_queue"]),
                                 (throughput, wait, longest))
                self.assertAlmostEqual(float(row["mean_utilisation"]), utilisation, places=12)
                self.assertAlmostEqual(float(row["time_mean_queue_per_node"]), queue,
                                       places=12)


class Summary(unittest.TestCase):
    def test_the_interval_of_known_values(self) -> None:
        point = Point(2, 100, 10)
        runs = [Responses(0.5, None, 10.0, 0.25, 3), Responses(0.7, None, 14.0, 0.25, 3),
                Responses(0.6, None, None, 0.25, 3)]
        summary = PointSummary(point, 3, [50, 70, 60], 0.95, runs)
        stream = io.StringIO()
        write_summary(stream, [summary], responses=True)
        (row,) = csv.DictReader(io.StringIO(stream.getvalue()))

        def columns(name: str) -> List[str]:
            return [row[f"{name}_{statistic}"] for statistic in
                    ("runs", "mean", "sd", "half_width", "ci_low", "ci_high")]
        # throughput 0.5, 0.7, 0.6: mean 0.6, sd sqrt(0.02 / 2) = 0.1, half-width
        # t(0.975, 2) 4.302653 × 0.1 / sqrt(3) = 0.248414.
        self.assertEqual(columns("throughput"),
                         ["3", "0.600000", "0.100000", "0.248414", "0.351586", "0.848414"])
        # mean_wait 10 and 14 (the third run had no wait that ended): mean 12, sd
        # sqrt(8) = 2.828427, half-width t(0.975, 1) 12.706205 × 2.828427 / sqrt(2) = 25.412409.
        self.assertEqual(columns("mean_wait"),
                         ["2", "12.000000", "2.828427", "25.412409", "-13.412409", "37.412409"])
        # Equal values: no spread, an interval of no width; none at all: nothing but 0 runs.
        self.assertEqual(columns("longest_queue"),
                         ["3", "3.000000", "0.000000", "0.000000", "3.000000", "3.000000"])
        self.assertEqual(columns("mean_utilisation"), ["0", "", "", "", "", ""])
        # The count's columns are as without responses.
        self.assertEqual((row["mean"], row["sd"]), ("60.000", "10.000"))


class Refused(Scratch):
    def test_options_that_cannot_be_applied_are_usage_errors(self) -> None:
        cases = [(("--responses", "--warmup", "2000", "-s", "2000"), "must end before every"),
                 (("--responses", "--warmup", "2500", "-s", "2000"), "-s 2000"),
                 (("--responses", "--warmup", "1500", "-s", "1000,5000"), "-s 1000"),
                 (("--responses", "--warmup", "-1"), "cannot be negative"),
                 (("--warmup", "10"), "--responses is not given"),
                 (("--chart", "c.png", "--chart-of", "mean_wait"), "--responses, which is not"),
                 (("--responses", "--commands", "c.sh"), "stored whole")]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = run_tool("plexa-sweep", "--plexa", test_sweep_plexa.FAKE, "-n", "5",
                                  *arguments, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                last = result.stderr.decode().splitlines()[-1]
                self.assertTrue(last.startswith("plexa-sweep: error: --"), last)
                self.assertIn(message, last)
                self.assertFalse((self.dir / "runs.csv").exists())


class EndingTracedRuns(test_sweep_plexa.EndingRuns):
    """A timeout, an interrupt and a termination end the whole of a traced run too."""

    def start(self, *arguments: str) -> tuple:
        return super().start("--responses", *arguments)


if __name__ == "__main__":
    unittest.main()
