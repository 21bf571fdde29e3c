# SPDX-License-Identifier: MIT
"""plexa-stats' two engines, the compiled trace reader and the Python modules, give the same
bytes and the same errors on every trace the tools' tests use, and on traces cut up and
mutated; and the few shapes the two read alike by design."""
import contextlib
import io
import os
import random
import signal
import subprocess
import tempfile
import unittest
import unittest.mock
from pathlib import Path

from tool_support import plexa_binary
import test_stats
from test_stats import HAND_TRACE, console_bytes, hand_trace_with, mutate
from test_stats_steady import LATE, RAMP, SHORT, STEPS

from plexatools import cli, reading, stats
from plexatools.node_statistics import RunStatistics
from plexatools.cli import ToolError
from plexatools.plexa_output import TraceError

COMPILED = os.environ.get(reading.ENVIRONMENT, "")
HAVE_COMPILED = bool(COMPILED) and COMPILED != reading.PYTHON and Path(COMPILED).is_file()


@contextlib.contextmanager
def engine(choice):
    saved = os.environ.get(reading.ENVIRONMENT)
    os.environ[reading.ENVIRONMENT] = choice
    try:
        yield
    finally:
        if saved is None:
            del os.environ[reading.ENVIRONMENT]
        else:
            os.environ[reading.ENVIRONMENT] = saved


def run_stats(choice, trace, arguments):
    """plexa-stats in-process on the trace file with the engine chosen: (status, standard
    output, standard error)."""
    out, err = io.StringIO(), io.StringIO()
    with engine(choice), contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = cli.run("plexa-stats", stats.main, [str(trace), *arguments])
    return status, out.getvalue(), err.getvalue()


def statistics_of(choice, data, **options):
    """Every field of the statistics read by the engine chosen, or the error's text."""
    with engine(choice):
        try:
            s, info = reading.read_statistics(io.BytesIO(data), **options)
        except (TraceError, ToolError) as error:
            return str(error)
    fields = dict(vars(s), header=s.header.as_dict(),
                  joined={node: list(times) for node, times in s.joined.items()})
    return fields, (info.count, info.lines), info.batches and info.batches.counts


def traces():
    """(name, bytes) of the traces the tools' tests read."""
    plain = HAND_TRACE.read_text()
    found = [("hand, LF", plain.encode()), ("hand, CR LF CR", console_bytes(plain)),
             ("hand, CR LF", plain.replace("\n", "\r\n").encode()),
             ("ramp", RAMP), ("steps", STEPS), ("late", LATE), ("short", SHORT)]
    if plexa_binary():
        for arguments in (["-n", "1", "-s", "30", "-p", "10"], ["-n", "3", "-s", "0", "-p", "5"],
                          ["-n", "40", "-s", "5000", "-p", "300", "-r", "3"],
                          ["-n", "50", "-s", "20000"]):
            found.append((f"plexa {' '.join(arguments)}", subprocess.run(
                [plexa_binary(), *arguments, "-t"], capture_output=True, check=True).stdout))
    return found


OPTION_SETS = [[], ["-N", "-"], ["-e", "-"], ["-w", "10", "-N", "-"], ["-w", "auto"],
               ["-w", "90", "--batch-means", "4"], ["--top", "1", "-w", "3"]]


@unittest.skipUnless(HAVE_COMPILED, "needs the compiled trace reader (run through CTest)")
class BothEnginesAgree(unittest.TestCase):
    def setUp(self):
        # cli.run takes SIGTERM over for the tool; the test process keeps its own.
        self.addCleanup(signal.signal, signal.SIGTERM, signal.getsignal(signal.SIGTERM))
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.trace = Path(scratch.name, "trace.txt")

    def compare(self, data, arguments):
        self.trace.write_bytes(data)
        python = run_stats(reading.PYTHON, self.trace, arguments)
        compiled = run_stats(COMPILED, self.trace, arguments)
        self.assertEqual(compiled, python)
        return python

    def test_every_trace_gives_the_same_summary_csv_files_and_steady_state(self):
        for name, data in traces():
            for arguments in OPTION_SETS:
                with self.subTest(name, arguments=arguments):
                    status, out, err = self.compare(data, arguments)
                    self.assertEqual(err == "", status == 0, err)

    def test_the_charts_data_and_every_field_of_the_statistics_are_the_same(self):
        for name, data in traces():
            for options in ({"keep_series": True}, {"keep_series": True, "warmup": 5},
                            {"batch_means": 3}):
                with self.subTest(name, options=options):
                    python = statistics_of(reading.PYTHON, data, **options)
                    self.assertEqual(statistics_of(COMPILED, data, **options), python)
                    if name.startswith("hand"):
                        self.assertNotIsInstance(python, str)

    def test_blocks_that_cut_lines_anywhere_read_as_one_stream(self):
        # Blocks of a few bytes put a block's end inside every kind of line and line end.
        data = console_bytes(HAND_TRACE.read_text())
        whole = statistics_of(reading.PYTHON, data, keep_series=True)
        for block in (1, 2, 3, 7, 64):
            with self.subTest(block=block), unittest.mock.patch.object(reading, "BLOCK", block):
                self.assertEqual(statistics_of(COMPILED, data, keep_series=True), whole)
                self.trace.write_bytes(data)
                self.assertEqual(run_stats(COMPILED, self.trace, ["-e", "-"]),
                                 run_stats(reading.PYTHON, self.trace, ["-e", "-"]))

    def test_bad_input_gives_the_same_error(self):
        edges = [
            ("the longest line read whole", hand_trace_with(
                "       0: Starting simulation", "       0: Starting simulation" + " " * 65506)),
            ("one byte longer", hand_trace_with(
                "       0: Starting simulation", "       0: Starting simulation" + " " * 65507)),
            ("a step padded past the line limit", hand_trace_with(
                "until 6\n", "until 6" + " " * 70000 + "\n")),
            ("a number with underscores and a sign", hand_trace_with(
                "      12: node    2: message reached", "     +1_2: node  0_2: message reached")),
            ("two underscores", hand_trace_with("until 6\n", "until 6__0\n")),
            ("a plain number's blanks", hand_trace_with("until 6\n", "until \t6\x0b\n")),
            ("the largest 64-bit number", hand_trace_with("until 6\n", f"until {2**63 - 1}\n")),
            ("one more", hand_trace_with("until 6\n", f"until {2**63}\n")),
            ("the least 64-bit number", hand_trace_with("until 6\n", f"until {-2**63}\n")),
            ("a node beyond 64 bits", hand_trace_with("node    2: node not busy",
                                                      f"node {2**64}: node not busy")),
            ("a time beyond int()'s digits", hand_trace_with("      12: node    2: message r",
                                                             "9" * 5000 + ": node    2: message r")),
            ("a start of two minus signs", hand_trace_with("       0: Starting", "--0: Starting")),
            ("a step at a negative time", hand_trace_with("       0: node    1: node not busy",
                                                          "      -1: node    1: node not busy")),
            ("a sum beyond 64 bits", hand_trace_with(
                "      11: node    1: processing message until 25",
                f"      11: node    1: processing message until {2**63 - 1}").replace(
                    b"\n      20: Stop", f"\n{2**63 - 1}: node    1: message processed\n"
                                       f"      20: Stop".encode())),
            ("a step before the start", hand_trace_with("       0: Starting simulation\n", "")),
            ("no count", HAND_TRACE.read_bytes().replace(b"Messages processed: 4", b"")),
            ("a count beyond 64 bits", hand_trace_with("Messages processed: 4",
                                                       f"Messages processed: {2**64}")),
            ("a node left claimed", hand_trace_with(
                "      14: node    2: processing message until 30\n", "").replace(
                    b"Messages processed: 4", b"Messages processed: 4")),
        ]
        cases = [(name, data) for name, data, _ in test_stats.BadInput.CASES] + edges
        for name, data in cases:
            with self.subTest(name):
                for arguments in (["-N", "-"], ["-e", "-", "-w", "5"], ["-w", "auto"]):
                    status, out, err = self.compare(data, arguments)
                    self.assertIn(status, (0, 1))
                    self.assertEqual(err.count("\n"), int(status == 1), err)

    def test_every_mutation_of_a_trace_gives_the_same_result(self):
        lines = HAND_TRACE.read_bytes().splitlines(keepends=True)
        numbers = [b"-1", b"0", b"2147483648", b"9223372036854775808", b"99999999999999999999999",
                   b"-9" * 12, b"x", b"1_0", b" "]
        chance = random.Random(29)
        for _ in range(300):
            mutated = list(lines)
            for _ in range(chance.randrange(1, 3)):
                mutate(mutated, chance, numbers)
            data = b"".join(mutated)
            with self.subTest(trace=data.decode()):
                self.assertEqual(statistics_of(COMPILED, data, keep_series=True, warmup=3),
                                 statistics_of(reading.PYTHON, data, keep_series=True, warmup=3))
                self.compare(data, ["-e", "-"])

    def test_a_library_that_cannot_be_loaded_is_named(self):
        self.trace.write_bytes(HAND_TRACE.read_bytes())
        status, out, err = run_stats(str(self.trace), self.trace, [])
        self.assertEqual((status, out), (1, ""))
        self.assertTrue(err.startswith(f"plexa-stats: {reading.ENVIRONMENT}={self.trace}: "
                                       f"cannot load the compiled trace reader: "), err)
        self.assertEqual(err.count("\n"), 1, err)


class ShapesBothEnginesRead(unittest.TestCase):
    """What either engine makes of numbers in the shapes Python's int() takes, and of the
    shapes no plexa writes."""

    CASES = [
        # 1_2 and +1_2 are 12, as int() reads them: the same run as the hand-worked one.
        ("underscores", hand_trace_with("      12: node    2: message reached",
                                        "     +1_2: node  0_2: message reached"), None),
        ("a start of two minus signs", hand_trace_with("       0: Starting", "--0: Starting"),
         "line 9: not a trace line: '--0: Starting simulation'"),
        ("a step at a negative time", hand_trace_with("       0: node    1: node not busy",
                                                      "      -1: node    1: node not busy"),
         "line 10: not a plexa trace: a step at time -1, before the run begins"),
        ("a number beyond 64 bits", hand_trace_with("until 6\n", f"until {2**63}\n"),
         "line 11: not a plexa trace: a number far beyond plexa's 32-bit words"),
        ("a node beyond int()'s digits", hand_trace_with("node    2: node not busy",
                                                         "node " + "7" * 5000 + ": node not busy"),
         "line 12: not a plexa trace: a number far beyond plexa's 32-bit words"),
    ]

    def test_numbers_and_shapes(self):
        engines = [reading.PYTHON] + ([COMPILED] if HAVE_COMPILED else [])
        hand = statistics_of(reading.PYTHON, HAND_TRACE.read_bytes())
        for name, data, error in self.CASES:
            for choice in engines:
                with self.subTest(name, engine=choice):
                    result = statistics_of(choice, data)
                    if error is None:
                        self.assertEqual(result[0], hand[0])
                    else:
                        self.assertEqual(result, error)


if __name__ == "__main__":
    unittest.main()
