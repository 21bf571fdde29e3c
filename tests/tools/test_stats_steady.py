# SPDX-License-Identifier: MIT
"""plexa-stats --warmup auto and --batch-means on one-node traces whose series is known, on
real plexa runs, and the uses they refuse."""
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

from tool_support import TOOLS, plexa_binary, run_tool


def one_node_trace(segments, stop):
    """The trace of one node that processes back to back from time 0, each message sending
    itself on to the node when it is processed. segments: (end, duration) pairs, each a run
    of processings of that duration begun before its end; one that would end past the stop
    is the last."""
    lines = ["", "Plexa entered", "", "Network nodes:       1", f"Stop time:           {stop}",
             "Max processing time: 20", "Random number seed:  0", "",
             "       0: Starting simulation", "       0: node    1: node not busy"]
    time = count = 0
    for end, duration in segments:
        while time < end:
            lines.append(f"{time:8}: node    1: processing message until {time + duration}")
            time += duration
            if time > stop:
                break
            count += 1
            lines += [f"{time:8}: node    1: {what}" for what in (
                "message processed", f"sending message to node 1 to arrive at {time}",
                "message reached this node", "node not busy")]
    lines += [f"{stop:8}: Stop time reached", "", "Simulation stopped", "",
              f"Messages processed: {count}", ""]
    return "\n".join(lines).encode("ascii")


# Stop time 500, so the series' intervals are 1 time unit long. Up to 100 the node processes
# for 10 time units, one message in every tenth interval, then for 1: one in every interval
# from 100 to 499. MSER-5's batches of five have means 0 or 0.2, then 1 from interval 100 on;
# only the cut at 100 leaves nothing but 1s.
RAMP = one_node_trace([(100, 10), (499, 1), (520, 21)], 500)
# Stop time 700: processings of 10 up to 100, of 1 up to 400, of 2 up to 698, then one past
# the stop. Each hundred time units from 100 on holds the message processed at its start and
# those processed within it: 100, 100, 100, 50, 50, 50.
STEPS = one_node_trace([(100, 10), (400, 1), (698, 2), (710, 12)], 700)
# RAMP's change at 400, past the middle of the run, where MSER-5 does not cut.
LATE = one_node_trace([(400, 10), (499, 1), (520, 21)], 500)
# 40 intervals of 1 time unit, fewer than MSER-5's 50.
SHORT = one_node_trace([(39, 1), (60, 21)], 40)


def write(directory, name, data):
    path = Path(directory, name)
    path.write_bytes(data)
    return path


def stats(*arguments, stdin=None):
    result = run_tool("plexa-stats", *arguments, stdin=stdin)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


class WarmupAuto(unittest.TestCase):
    def test_the_cut_chosen_is_reported_and_applied_as_warmup_t_applies_it(self):
        cases = [(RAMP, "Warm-up               100 time units, chosen by MSER-5 over 500 "
                        "intervals of 1 time unit", "100"),
                 (SHORT, "Warm-up               none: the run is too short for MSER-5 to "
                         "choose a warm-up: it needs 50 intervals (10 batches of 5) and the "
                         "run has 40 of 1 time unit", "0"),
                 (LATE, "Warm-up               none: the run is too short for MSER-5 to "
                        "choose a warm-up: its statistic is least past the middle of the 100 "
                        "batches of 5 intervals, so the transient may last most of the run; "
                        "make the run longer", "0")]
        with tempfile.TemporaryDirectory() as scratch:
            for trace, line, cut in cases:
                with self.subTest(line=line):
                    path = write(scratch, "trace.txt", trace)
                    status, out, err = stats(path, "--warmup", "auto")
                    self.assertEqual(status, 0, err)
                    self.assertIn(line + "\n", out)
                    self.assertEqual("Statistics over" in out, cut != "0", out)
                    for name, warmup in (("auto", "auto"), ("fixed", cut)):
                        self.assertEqual(stats(path, "--warmup", warmup, "-q",
                                               "-N", Path(scratch, name + ".csv"),
                                               "-e", Path(scratch, name + "-events.csv"))[0], 0)
                    for kind in (".csv", "-events.csv"):
                        self.assertEqual(Path(scratch, "auto" + kind).read_bytes(),
                                         Path(scratch, "fixed" + kind).read_bytes())

    def test_a_trace_that_cannot_be_read_twice_is_refused(self):
        status, out, err = stats("--warmup", "auto", stdin=RAMP)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("standard input cannot be read again: name a trace file", err)
        with tempfile.TemporaryDirectory() as scratch:
            fifo = Path(scratch, "trace")
            os.mkfifo(fifo)
            tool = subprocess.Popen([str(TOOLS / "plexa-stats"),
                                     "--warmup", "auto", str(fifo)], stderr=subprocess.PIPE)
            with open(fifo, "wb") as writer:
                try:
                    writer.write(RAMP)
                except BrokenPipeError:
                    pass
            self.assertEqual(tool.wait(timeout=60), 2)
            self.assertIn(b"cannot be read again: name a regular file", tool.stderr.read())
            tool.stderr.close()


class BatchMeans(unittest.TestCase):
    def test_the_steady_throughput_of_known_batches(self):
        # STEPS from 100: six batches of 100 hold 100, 100, 100, 50, 50, 50 messages: mean
        # 75, standard deviation sqrt(750), t(0.975, 5) = 2.5706, so 0.75 ± 0.2874 a time
        # unit, and deviations 25, 25, 25, -25, -25, -25 give a lag-1 correlation of 0.5.
        # Three batches of 200 hold 200, 150, 100: 0.75 ± 4.3027 * 50 / sqrt(3) / 200 = 0.6210, and
        # a lag-1 correlation of 0. RAMP's four batches after its cut are equal.
        cases = [
            (STEPS, ["-w", "100", "--batch-means", "6"],
             ["Steady throughput     0.7500 messages a time unit, 95% interval 0.4626 to 1.0374 "
              "(± 0.2874)",
              "                      by batch means: 6 batches of 100 time units from 100 to 700",
              "Lag-1 correlation     0.500 between successive batch means",
              "                      warning: above 0.3, so batches may be too short: take fewer"]),
            (STEPS, ["-w", "100", "--batch-means", "3"],
             ["Steady throughput     0.7500 messages a time unit, 95% interval 0.1290 to 1.3710 "
              "(± 0.6210)",
              "                      by batch means: 3 batches of 200 time units from 100 to 700",
              "Lag-1 correlation     0.000 between successive batch means"]),
            # 610 time units after the warm-up make 4 batches of 152, the first 2 left out.
            (STEPS, ["-w", "90", "--batch-means", "4"],
             ["                      by batch means: 4 batches of 152 time units from 92 to 700"]),
            (RAMP, ["-w", "auto", "--batch-means", "4"],
             ["Steady throughput     1.0000 messages a time unit, 95% interval 1.0000 to 1.0000 "
              "(± 0.0000)",
              "Lag-1 correlation     none: the batches processed equal numbers of messages"]),
        ]
        with tempfile.TemporaryDirectory() as scratch:
            for trace, options, expected in cases:
                with self.subTest(options=options):
                    status, out, err = stats(write(scratch, "trace.txt", trace), *options)
                    self.assertEqual(status, 0, err)
                    lines = out.splitlines()
                    for line in expected:
                        self.assertIn(line, lines)
                    self.assertEqual("warning:" in out, any("warning" in x for x in expected))

    def test_refusals(self):
        cases = [(["--batch-means", "1"], 2, "--batch-means 1: batch means need at least 2"),
                 (["--batch-means", "-3"], 2, "--batch-means -3: batch means need at least 2"),
                 (["--batch-means", "x"], 2, "invalid int value"),
                 (["--warmup", "often"], 2, "not a number of time units, nor auto"),
                 (["-w", "698", "--batch-means", "3"], 1,
                  "the 2 time units after the warm-up cannot make 3 batches")]
        with tempfile.TemporaryDirectory() as scratch:
            path = write(scratch, "trace.txt", STEPS)
            for arguments, expected_status, reason in cases:
                with self.subTest(arguments=arguments):
                    status, out, err = stats(path, *arguments)
                    self.assertEqual((status, out), (expected_status, ""), err)
                    self.assertIn(reason, err)
                    self.assertNotIn("Traceback", err)


@unittest.skipUnless(plexa_binary(), "needs the tree's plexa (run through CTest)")
class RealRuns(unittest.TestCase):
    def test_a_traced_run_gets_a_warm_up_and_a_throughput_that_agree_with_its_counts(self):
        trace = subprocess.run([plexa_binary(), "-n", "50", "-s", "20000", "-t"],
                               capture_output=True, check=True).stdout
        with tempfile.TemporaryDirectory() as scratch:
            status, out, err = stats(write(scratch, "trace.txt", trace), "--warmup", "auto",
                                     "--batch-means", "10")
        self.assertEqual(status, 0, err)
        chosen = re.search(r"^Warm-up +(\d+) time units, chosen by MSER-5 over 500 intervals "
                           r"of 40 time units$", out, re.M)
        self.assertIsNotNone(chosen, out)
        cut = int(chosen[1])
        self.assertTrue(0 < cut <= 10000 and cut % 40 == 0, cut)
        self.assertIn(f"Statistics over       {cut} to 20000, after a warm-up of {cut}\n", out)
        after = int(re.search(r"\((\d+) of them after the warm-up\)", out)[1])
        mean, low, high = map(float, re.search(
            r"^Steady throughput +([\d.]+) messages a time unit, 95% interval ([\d.]+) to "
            r"([\d.]+) ", out, re.M).groups())
        length = (20000 - cut) // 10
        first = 20000 - 10 * length
        self.assertIn(f"by batch means: 10 batches of {length} time units from {first} to "
                      f"20000\n", out)
        # The batches leave out at most 9 time units after the cut, a message or so.
        self.assertAlmostEqual(mean * 10 * length, after, delta=2)
        self.assertTrue(0 < low < mean < high, out)
        self.assertRegex(out, r"\nLag-1 correlation +-?\d\.\d{3} between successive batch means\n")


if __name__ == "__main__":
    unittest.main()
