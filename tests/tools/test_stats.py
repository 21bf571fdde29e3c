# SPDX-License-Identifier: MIT
"""plexa-stats on traces worked out by hand, on real plexa runs, and on bad input."""
import contextlib
import csv
import io
import os
import random
import re
import resource
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

from tool_support import TOOLS, TRACES, matplotlib_present, plexa_binary, png_size, run_tool

HAND_TRACE = TRACES / "busy_queue_self_send.txt"

# busy_queue_self_send.txt, three nodes, stop time 20. Node 1 is busy from 0 to the stop:
# its first message processes over [0, 6); the message from node 2 arrives at 4, waits 2 and
# processes over [6, 11); the first message sends itself to node 1, arrives at once, waits
# 5 and processes from 11 past the stop (25), which counts up to 20. Its queue holds one
# message over [4, 11): 7 time units in 20. Node 2 processes over [0, 3), [12, 14) and from
# 14 past the stop (30): 3 + 2 + 6 = 11, without a wait; its message at 14 is sent to
# itself. Node 3 has no event.
HAND_NODES = """\
node,processed,busy_time,utilisation,longest_queue,mean_queue,started,queued,mean_wait,longest_wait,waiting_at_end
1,2,20,1.000000,1,0.350000,3,2,2.333,5,0
2,2,11,0.550000,0,0.000000,3,0,0.000,0,0
3,0,0,0.000000,0,0.000000,0,0,,,0
"""

HAND_EVENTS = """\
time,node,event,destination,until,queue
0,,start,,,
0,1,claim,,,0
0,1,process,,6,0
0,2,claim,,,0
0,2,process,,3,0
3,2,processed,,,0
3,2,send,1,4,0
4,1,arrive,,,0
4,1,enqueue,,,1
6,1,processed,,,0
6,1,process,,11,0
6,1,send,1,6,0
6,1,arrive,,,0
6,1,enqueue,,,1
11,1,processed,,,0
11,1,process,,25,0
11,1,send,2,12,0
12,2,arrive,,,0
12,2,claim,,,0
12,2,process,,14,0
14,2,processed,,,0
14,2,send,2,14,0
14,2,arrive,,,0
14,2,claim,,,0
14,2,process,,30,0
20,,stop,,,
"""


def console_bytes(text):
    """The text as plexa's console writes it: each newline as CR LF CR."""
    return text.replace("\n", "\r\n\r").encode("ascii")


class HandWorkedTrace(unittest.TestCase):
    def test_per_node_statistics_and_events_match_the_hand_worked_figures(self):
        with tempfile.TemporaryDirectory() as scratch:
            nodes, events = Path(scratch, "nodes.csv"), Path(scratch, "events.csv")
            result = run_tool("plexa-stats", HAND_TRACE, "--nodes", nodes, "--events", events)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(nodes.read_text(), HAND_NODES)
            self.assertEqual(events.read_text(), HAND_EVENTS)

    def test_a_warm_up_leaves_the_start_of_the_run_out(self):
        # From 10 to 20: node 1 processes over [10, 11) and [11, 20], its one waiting message
        # (the queue holds it over [6, 11)) begins at 11 after a wait of 5; node 2 processes
        # over [12, 14) and [14, 20]. From 12: node 1 has only its last processing, node 2
        # both of its own.
        cases = {
            10: ["1,1,10,1.000000,1,0.100000,1,0,5.000,5,0", "2,1,8,0.800000,0,0.000000,2,0,0.000,0,0"],
            12: ["1,0,8,1.000000,0,0.000000,0,0,,,0", "2,1,8,1.000000,0,0.000000,2,0,0.000,0,0"],
        }
        for warmup, rows in cases.items():
            with self.subTest(warmup=warmup):
                result = run_tool("plexa-stats", HAND_TRACE, "--warmup", warmup, "--nodes", "-")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode().splitlines()[1:3], rows)
        result = run_tool("plexa-stats", HAND_TRACE, "--warmup", 12, "--top", 1)
        self.assertIn("Messages processed    4 (1 of them after the warm-up)",
                      result.stdout.decode())
        result = run_tool("plexa-stats", HAND_TRACE, "--warmup", 20)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the warm-up (20) must end before the run's stop time (20)",
                      result.stderr.decode())

    def test_every_kind_of_line_end_reads_the_same(self):
        plain = HAND_TRACE.read_text()
        endings = {"CR LF CR": console_bytes(plain), "LF": plain.encode(),
                   "CR LF": plain.replace("\n", "\r\n").encode()}
        for name, data in endings.items():
            with self.subTest(name):
                result = run_tool("plexa-stats", "-", "--nodes", "-", stdin=data)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), HAND_NODES)

    def test_summary_gives_parameters_totals_and_busiest_nodes(self):
        result = run_tool("plexa-stats", "--top", "2", stdin=console_bytes(HAND_TRACE.read_text()))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], "plexa run: 3 nodes, stop time 20, max processing time 20, seed 0")
        # Lines as wc -l counts them: the carriage return after the last line feed is none.
        self.assertEqual(lines[1], "  (plexa -n 3 -s 20 -p 20 -r 0 -t; 38 lines of trace)")
        expected = [
            "Messages processed    4",
            "Events                claim 4, enqueue 2, process 6, processed 4, send 4, arrive 4",
            "At the stop           2 messages processing, 0 waiting in work queues, 0 travelling",
            "Utilisation           mean 0.517, lowest 0.000 (node 3), highest 1.000 (node 1)",
            "Wait in work queues   mean 1.2 over the 6 messages that began processing, 4 of "
            "them at an idle node (wait 0); longest 5 (node 1)",
            "Joined work queues    2 messages; 2 began processing after waiting (mean wait 3.5), "
            "0 still waiting at the stop",
            "Longest work queue    1 (node 1)",
            "Unproductive nodes    1 (processed no message)",
            "Busiest nodes (by busy time), 2 of 3:",
            "       1          2         20        1.000              1        2.3             5",
            "       2          2         11        0.550              0        0.0             0",
        ]
        for line in expected:
            self.assertIn(line, lines)
        self.assertEqual(len(lines), 16, result.stdout.decode())


@unittest.skipUnless(plexa_binary(), "needs the tree's plexa (run through CTest)")
class RealRuns(unittest.TestCase):
    def trace(self, *arguments):
        return subprocess.run([plexa_binary(), *arguments, "-t"], capture_output=True,
                              check=True).stdout

    def nodes_of(self, trace, *options):
        result = run_tool("plexa-stats", "-N", "-", *options, stdin=trace)
        self.assertEqual(result.returncode, 0, result.stderr)
        return list(csv.DictReader(io.StringIO(result.stdout.decode())))

    def test_a_single_node_busy_from_start_to_stop(self):
        # The trace of -n 1 -s 30 -p 10: processings [0,5), [5,13), [13,20), [20,27), and
        # one from 27 to 31 that the stop at 30 cuts to 3.
        (node,) = self.nodes_of(self.trace("-n", "1", "-s", "30", "-p", "10"))
        self.assertEqual((node["processed"], node["busy_time"], node["utilisation"],
                          node["started"], node["queued"]), ("4", "30", "1.000000", "5", "0"))

    def test_processed_messages_add_up_to_plexas_count(self):
        for arguments in (("-n", "10", "-s", "1000", "-p", "100", "-r", "7"),
                          ("-n", "3", "-s", "20", "-p", "5"), ("-n", "2", "-s", "10", "-p", "1"),
                          ("-n", "40", "-s", "5000", "-p", "300", "-r", "3")):
            with self.subTest(arguments=arguments):
                trace = self.trace(*arguments)
                nodes = self.nodes_of(trace)
                count = int(trace.split(b"Messages processed: ")[1].split(b"\r")[0])
                self.assertEqual(sum(int(node["processed"]) for node in nodes), count)
                for node in nodes:
                    self.assertLessEqual(float(node["utilisation"]), 1.0)
                    self.assertLessEqual(int(node["waiting_at_end"]), int(node["longest_queue"]))

    def test_the_summarys_counts_of_waits_add_up(self):
        # Every message that joined a queue began processing after its wait or is still
        # waiting at the stop; every one that began processing without a wait claimed an idle
        # node.
        pattern = re.compile(
            r"claim (\d+),.*\n.*\n.*\nWait in work queues   mean [\d.]+ over the (\d+) messages "
            r"that began processing, (\d+) of them at an idle node \(wait 0\); .*\n"
            r"Joined work queues    (\d+) messages; (\d+) began processing after waiting "
            r"\(mean wait [\d.]+\), (\d+) still waiting at the stop\n")
        for arguments in (("-n", "40", "-s", "5000", "-p", "300", "-r", "3"),
                          ("-n", "5", "-s", "3000", "-p", "200", "-r", "1")):
            with self.subTest(arguments=arguments):
                result = run_tool("plexa-stats", stdin=self.trace(*arguments))
                self.assertEqual(result.returncode, 0, result.stderr)
                match = pattern.search(result.stdout.decode())
                self.assertIsNotNone(match, result.stdout.decode())
                claims, began, idle, joined, waited, waiting = map(int, match.groups())
                self.assertGreater(waiting, 0)
                self.assertEqual(joined, waited + waiting)
                self.assertEqual((began, idle), (idle + waited, claims))

    def test_a_run_of_no_length_has_no_utilisation(self):
        # -n 3 -s 0: the deadline's event comes first, and one message is processed at 0.
        nodes = self.nodes_of(self.trace("-n", "3", "-s", "0", "-p", "5"))
        self.assertEqual([node["utilisation"] for node in nodes], ["", "", ""])
        self.assertEqual(sum(int(node["processed"]) for node in nodes), 1)

    @unittest.skipUnless(matplotlib_present(), "charts need python3-matplotlib")
    def test_charts_are_valid_pngs_of_the_size_asked_for(self):
        trace = self.trace("-n", "20", "-s", "3000", "-p", "200")
        for size, expected in ((None, (1000, 600)), ("640x480", (640, 480))):
            with self.subTest(size=size), tempfile.TemporaryDirectory() as scratch:
                charts = Path(scratch, "charts")
                options = ["--charts", charts] + (["--size", size] if size else [])
                result = run_tool("plexa-stats", "-q", *options, stdin=trace)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(path.name for path in charts.iterdir()),
                                 ["messages.png", "queue_length.png", "utilisation.png"])
                for chart in charts.iterdir():
                    self.assertEqual(png_size(chart), expected, chart.name)


# Storage sized by the header's 2147483647 nodes would take at least 2 GiB.
MEMORY_LIMIT = 1024 * 2 ** 20


def limited_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


class MemoryFollowsTheTrace(unittest.TestCase):
    """Storage grows with the nodes the trace shows, whatever its header claims: each case
    runs with 1 GiB of address space, where storage sized by the header would not fit."""

    HEADER = "Network nodes:       3"

    def run_limited(self, data, *options):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)
        # One thread of numerical code, whose buffers would take address space of their own.
        return subprocess.run([str(TOOLS / "plexa-stats"), "-", *options], input=data,
                              cwd=scratch.name, capture_output=True, timeout=120,
                              preexec_fn=limited_memory,
                              env=dict(os.environ, OPENBLAS_NUM_THREADS="1",
                                       OMP_NUM_THREADS="1"))

    def test_headers_plexa_never_writes_are_refused(self):
        failed_run = (b"\nPlexa entered\n\nNetwork nodes:       50000000\nStop time:           "
                      b"1000000\nMax processing time: 1000\nRandom number seed:  0\n\n"
                      b"Can't allocate space for the node work queues\n")
        cases = [("a negative count", hand_trace_with(self.HEADER, "Network nodes:       -5"),
                  "\"Network nodes:\" -5 is not one plexa runs with"),
                 ("a count beyond a word", hand_trace_with(self.HEADER, "Network nodes:       "
                                                                        "10000000000000"),
                  "\"Network nodes:\" 10000000000000 is not one plexa runs with"),
                 ("a run that failed", failed_run, "plexa did not run the simulation"),
                 ("a node before a lower one", hand_trace_with("0: node    2: node not busy",
                                                               "0: node    3: node not busy"),
                  "node 3 has an event before node 2 has any"),
                 ("a number beyond 64 bits", hand_trace_with("until 6\n", "until 10" + "0" * 30
                                                             + "\n"),
                  "a number far beyond plexa's 32-bit words")]
        for name, data, reason in cases:
            with self.subTest(name):
                result = self.run_limited(data, "-N", "-")
                message = result.stderr.decode()
                self.assertEqual(result.returncode, 1, message)
                self.assertIn(reason, message)
                self.assertEqual(message.count("\n"), 1, message)

    def test_a_header_of_the_most_nodes_plexa_takes_costs_what_its_events_cost(self):
        trace = hand_trace_with(self.HEADER, "Network nodes:       2147483647")
        charts = matplotlib_present()
        result = self.run_limited(trace, "--top", "3", *(["--charts", "charts"] if charts else []))
        self.assertEqual(result.returncode, 0, result.stderr)
        if charts:
            for chart in ("messages.png", "queue_length.png", "utilisation.png"):
                self.assertEqual(png_size(self.scratch / "charts" / chart), (1000, 600))
        lines = result.stdout.decode().splitlines()
        for line in ["Utilisation           mean 0.000, lowest 0.000 (node 3), highest 1.000 (node 1)",
                     "Unproductive nodes    2147483645 (processed no message)",
                     "Busiest nodes (by busy time), 3 of 2147483647:",
                     "       3          0          0        0.000              0          -             -"]:
            self.assertIn(line, lines)


def mutate(lines, chance, numbers):
    """Changes a trace's list of lines in one random way: a number in a line replaced by
    one of `numbers`, a line dropped, a line repeated elsewhere, or two lines swapped."""
    place = chance.randrange(len(lines))
    how = chance.randrange(4)
    if how == 0:
        digits = [part for part in lines[place].split() if part.strip(b":").isdigit()]
        if digits:
            lines[place] = lines[place].replace(
                digits[chance.randrange(len(digits))].strip(b":"), chance.choice(numbers), 1)
    elif how == 1:
        del lines[place]
    elif how == 2:
        lines.insert(place, lines[chance.randrange(len(lines))])
    else:
        other = chance.randrange(len(lines))
        lines[place], lines[other] = lines[other], lines[place]


def hand_trace_with(old, new):
    text = HAND_TRACE.read_text()
    assert old in text
    return text.replace(old, new, 1).encode()


class BadInput(unittest.TestCase):
    CASES = [
        ("an empty file", b"", "no \"Plexa entered\" line"),
        ("a file that is not a trace", b"# README\nSome text.\n", "not plexa's output"),
        ("a binary file without line ends", bytes(range(1, 256)) * 1000, "not plexa's output"),
        ("a line too long to be a trace's",
         hand_trace_with("Simulation stopped", "x" * 70000 + "\nSimulation stopped"),
         "a line longer than 65536 bytes"),
        ("an untraced run", b"\nPlexa entered\n\nNetwork nodes:       3\nStop time:           20\n"
         b"Max processing time: 5\nRandom number seed:  0\n\nMessages processed: 19\n",
         "the run was not traced"),
        ("arguments plexa refused", b"Bad arguments for plexa: -p must lie between 1 and 9\n",
         "plexa refused its arguments"),
        ("a header cut short", b"\nPlexa entered\n\nNetwork nodes:       3\n", "truncated"),
        ("a trace cut in a line", HAND_TRACE.read_bytes()[:400], "truncated"),
        ("a trace cut between lines",
         HAND_TRACE.read_bytes()[:HAND_TRACE.read_bytes().index(b"Simulation stopped")],
         "truncated"),
        ("a node taken twice", hand_trace_with("12: node    2: node not busy",
                                               "12: node    1: node not busy"),
         "not a consistent plexa trace"),
        ("a node outside the network", hand_trace_with("node    2: node not busy",
                                                       "node    7: node not busy"),
         "node 7 is not one of the run's 3 nodes"),
        ("a count that disagrees", hand_trace_with("Messages processed: 4", "Messages processed: 5"),
         "plexa's count is 5, but the trace has 4"),
        ("time going back", hand_trace_with("      12: node    2: message reached",
                                            "       2: node    2: message reached"),
         "time goes back"),
        ("a line of another shape", hand_trace_with("message reached this node",
                                                    "message lost in transit"),
         "not a trace line"),
        ("text after the count", HAND_TRACE.read_bytes() + b"more\n", "more lines after"),
    ]

    def test_bad_traces_are_refused_with_the_reason(self):
        for name, data, reason in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                nodes = Path(scratch, "nodes.csv")
                result = run_tool("plexa-stats", "-", "--nodes", nodes, stdin=data)
                message = result.stderr.decode()
                self.assertEqual(result.returncode, 1, message)
                self.assertTrue(message.startswith("plexa-stats: "), message)
                self.assertIn(reason, message)
                self.assertEqual(message.count("\n"), 1, message)
                self.assertFalse(any(Path(scratch).iterdir()), "an output file was left")

    def test_every_mutation_of_a_trace_is_read_or_refused_without_a_traceback(self):
        # In-process, so that a few hundred mutations take a second; an exception that
        # escapes cli.run is the traceback a user would see.
        from plexatools import cli, stats
        # cli.run takes SIGTERM over for the tool; the test process keeps its own.
        self.addCleanup(signal.signal, signal.SIGTERM, signal.getsignal(signal.SIGTERM))
        lines = HAND_TRACE.read_bytes().splitlines(keepends=True)
        numbers = [b"-1", b"0", b"2147483648", b"99999999999999999999999", b"-9" * 12, b"x"]
        chance = random.Random(23)
        with tempfile.TemporaryDirectory() as scratch:
            trace = Path(scratch, "t.txt")
            for _ in range(400):
                mutated = list(lines)
                mutate(mutated, chance, numbers)
                trace.write_bytes(b"".join(mutated))
                with self.subTest(trace=b"".join(mutated).decode()):
                    stderr = io.StringIO()
                    with contextlib.redirect_stdout(io.StringIO()), \
                            contextlib.redirect_stderr(stderr):
                        status = cli.run("plexa-stats", stats.main,
                                         [str(trace), "-N", "-", "-w", "3"])
                    self.assertIn(status, (0, 1), stderr.getvalue())
                    self.assertEqual(stderr.getvalue().count("\n"), int(status == 1))

    def test_bad_usage_is_refused(self):
        cases = [(["--bogus"], 2, "unrecognized arguments: --bogus"),
                 (["--size", "12"], 2, "WIDTHxHEIGHT"),
                 (["--top", "0"], 2, "--top must be at least 1"),
                 (["--warmup", "-1"], 2, "--warmup cannot be negative"),
                 (["-N", "-", "-e", "-"], 2, "only one of --events and --nodes"),
                 ([TRACES / "no such trace"], 1, "No such file or directory")]
        for arguments, status, reason in cases:
            with self.subTest(arguments=arguments):
                result = run_tool("plexa-stats", HAND_TRACE, *arguments)
                if arguments and arguments[0] == TRACES / "no such trace":
                    result = run_tool("plexa-stats", *arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(reason, result.stderr.decode())
