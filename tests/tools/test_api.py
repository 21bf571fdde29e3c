# SPDX-License-Identifier: MIT
"""plexatools from Python: read_trace and run_sweep against the CSV files the commands write
for the same input, the figures against the commands' own, the commands' entry points, and
the package's pyproject.toml."""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from tool_support import TOOLS, TRACES, matplotlib_present, plexa_binary, run_tool

import plexatools
from plexatools import GridError, NodeRow, TraceError

HAND_TRACE = TRACES / "busy_queue_self_send.txt"
TREE_VERSION = (TOOLS.parents[1] / "VERSION").read_text(encoding="utf-8").splitlines()[0]


def csv_values(text):
    """The rows of a CSV as the values its fields spell, found without the interface's own
    conversion: "" is None, an integer's digits an int, any other number a float."""
    def value(field):
        if field == "":
            return None
        for kind in (int, float):
            try:
                return kind(field)
            except ValueError:
                pass
        return field
    rows = list(csv.reader(io.StringIO(text)))
    return rows[0], [tuple(value(field) for field in row) for row in rows[1:]]


def table_values(table):
    """(columns, rows of values) of a DataFrame or of a list of named tuples, pandas' missing
    values as None."""
    if isinstance(table, list):
        return list(table[0]._fields), [tuple(row) for row in table]
    import pandas
    rows = [tuple(None if pandas.isna(value) else value for value in row)
            for row in table.itertuples(index=False)]
    return list(table.columns), rows


def pandas_modes():
    return (False, True) if plexatools.pandas_available() else (False,)


def python_with_tools(*arguments, code, **variables):
    """Runs Debian's Python on `code` with the tree's modules on PYTHONPATH, as an install
    that pip made would have them, and no other way to find them; `variables` are added to
    its environment."""
    environment = dict(os.environ, PYTHONPATH=str(TOOLS), **variables)
    return subprocess.run([sys.executable, "-c", code, *map(str, arguments)], env=environment,
                          capture_output=True, timeout=120)


class ReadTrace(unittest.TestCase):
    def command_tables(self, trace, warmup):
        """The nodes and events CSV that plexa-stats writes for the trace."""
        with tempfile.TemporaryDirectory() as scratch:
            nodes, events = Path(scratch, "nodes.csv"), Path(scratch, "events.csv")
            result = run_tool("plexa-stats", trace, "-q", "-w", warmup, "-N", nodes, "-e", events)
            self.assertEqual(result.returncode, 0, result.stderr)
            return nodes.read_text(), events.read_text()

    def traces(self):
        """(trace, warm-up) cases: the hand-made trace whole and after a warm-up that cuts
        processings and a queue, and a real run with the warm-up MSER-5 chooses."""
        cases = [(HAND_TRACE, 0), (HAND_TRACE, 5)]
        plexa = plexa_binary()
        if plexa is not None:
            scratch = tempfile.TemporaryDirectory()
            self.addCleanup(scratch.cleanup)
            real = Path(scratch.name, "run.trace")
            with open(real, "wb") as stream:
                subprocess.run([plexa, "-n", "20", "-s", "20000", "-p", "50", "-r", "3", "-t"],
                               stdout=stream, check=True, timeout=120)
            cases.append((real, "auto"))
        return cases

    def test_tables_hold_the_values_of_the_commands_csv(self):
        for trace, warmup in self.traces():
            nodes_text, events_text = self.command_tables(trace, warmup)
            for use_pandas in pandas_modes():
                with self.subTest(trace=trace.name, warmup=warmup, pandas=use_pandas):
                    run = plexatools.read_trace(trace, warmup, pandas=use_pandas)
                    self.assertEqual(table_values(run.nodes), csv_values(nodes_text))
                    self.assertEqual(table_values(run.events), csv_values(events_text))
                    self.assertEqual(isinstance(run.nodes, list), not use_pandas)

    def test_summary_figures_of_the_hand_made_trace(self):
        # The run as test_stats works it out: stop time 20, busy times 20, 11 and 0, waits
        # 2 and 5 among node 1's 3 processings and none among node 2's 3. After a warm-up of
        # 5, node 1's processings ending at 6 and 11 and node 2's at 14 count: 3 in 15.
        whole = plexatools.read_trace(HAND_TRACE)
        self.assertEqual((whole.count, whole.processed, whole.window, whole.lines),
                         (4, 4, 20, sum(1 for _ in open(HAND_TRACE, "rb"))))
        self.assertEqual(whole.throughput, 4 / 20)
        self.assertAlmostEqual(whole.mean_utilisation, (20 + 11 + 0) / 20 / 3)
        self.assertAlmostEqual(whole.mean_wait, (2 + 5) / 6)
        self.assertEqual(whole.event_counts["processed"], 4)
        self.assertEqual((whole.processing_at_end, whole.waiting_at_end, whole.travelling),
                         (2, 0, 0))
        self.assertEqual(whole.header.arguments(), "-n 3 -s 20 -p 20 -r 0")
        later = plexatools.read_trace(io.BytesIO(HAND_TRACE.read_bytes()), warmup=5,
                                      events=False, pandas=False)
        self.assertEqual((later.count, later.processed, later.window, later.warmup),
                         (4, 3, 15, 5))
        self.assertEqual(later.throughput, 3 / 15)
        self.assertIsNone(later.events)
        self.assertEqual(later.nodes[0], NodeRow(1, 2, 15, 1.0, 1, 0.4, 2, 1, 3.5, 5, 0))

    def test_without_pandas_the_tables_are_rows(self):
        # pandas made unimportable, as on a machine without it: the default gives rows, and
        # asking for DataFrames says why it cannot.
        result = python_with_tools(HAND_TRACE, code="""if True:
            import sys
            sys.modules["pandas"] = None
            import plexatools
            run = plexatools.read_trace(sys.argv[1])
            # 26 events: the 24 step lines of the trace, its start and its stop.
            print(type(run.nodes).__name__, type(run.nodes[0]).__name__, len(run.events))
            try:
                plexatools.read_trace(sys.argv[1], pandas=True)
            except ImportError as error:
                print(error)
            """)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], "list NodeRow 26")
        self.assertIn("pandas cannot be imported", lines[1])

    def test_errors(self):
        read, write = os.pipe()
        os.write(write, HAND_TRACE.read_bytes())
        os.close(write)
        with open(read, "rb") as pipe:
            for source, options, error, words in (
                    (io.StringIO(HAND_TRACE.read_text()), {}, TypeError, "binary stream"),
                    (HAND_TRACE, {"warmup": -1}, ValueError, "warmup=-1"),
                    (HAND_TRACE, {"warmup": "later"}, ValueError, "auto"),
                    (HAND_TRACE, {"warmup": 20}, TraceError, "before the run's stop time"),
                    (pipe, {"warmup": "auto"}, ValueError, "cannot be read again"),
                    (io.BytesIO(HAND_TRACE.read_bytes()[:-30]), {}, TraceError, "truncated"),
                    (HAND_TRACE.parent / "no such trace", {}, FileNotFoundError, "no such")):
                with self.subTest(source=source, options=options):
                    with self.assertRaises(error) as caught:
                        plexatools.read_trace(source, **options)
                    self.assertIn(words, str(caught.exception))


@unittest.skipIf(plexa_binary() is None, "plexa is not built (run through CTest)")
class RunSweep(unittest.TestCase):
    def test_rows_are_those_plexa_sweep_writes(self):
        # Untraced, then traced with the responses measured after a warm-up of 50.
        for options, arguments in (({}, ()),
                                   ({"responses": True, "warmup": 50},
                                    ("--responses", "--warmup", "50"))):
            with self.subTest(responses=bool(options)):
                self.check_rows(options, arguments)

    def check_rows(self, options, arguments):
        with tempfile.TemporaryDirectory() as scratch:
            summary = Path(scratch, "summary.csv")
            result = run_tool("plexa-sweep", "--plexa", plexa_binary(), "-n", "3,4", "-s",
                              "300", "-p", "7", "--seeds", "3", "--runs", "-", "--summary",
                              summary, "-q", *arguments, cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            runs_columns, runs_rows = csv_values(result.stdout.decode())
            summary_columns, summary_rows = csv_values(summary.read_text())
        self.assertEqual(len(runs_rows), 6)
        for use_pandas in pandas_modes():
            with self.subTest(pandas=use_pandas):
                sweep = plexatools.run_sweep(n=[3, 4], s=300, p="7", seeds=3,
                                             plexa=plexa_binary(), jobs=2, pandas=use_pandas,
                                             **options)
                self.assertEqual((sweep.failed, sweep.total), (0, 6))
                columns, rows = table_values(sweep.runs)
                self.assertEqual(columns, runs_columns)
                # The seconds are each run's own wall-clock time; the error of a run that
                # succeeded is an empty text, not a missing value.
                seconds = columns.index("seconds")
                self.assertEqual([row[:seconds] + row[seconds + 1:] for row in rows],
                                 [row[:seconds - 1] + (row[seconds - 1] or "",)
                                  + row[seconds + 1:] for row in runs_rows])
                self.assertTrue(all(row[seconds] >= 0 for row in rows))
                self.assertEqual(table_values(sweep.summary), (summary_columns, summary_rows))
                if not use_pandas:
                    self.assertEqual(type(sweep.runs[0]).__name__,
                                     "TracedRunRow" if options else "RunRow")

    def test_failed_runs_are_rows_and_bad_arguments_raise(self):
        sweep = plexatools.run_sweep(n=[3, 4], seeds=[5], plexa="/bin/false", pandas=False)
        self.assertEqual((sweep.failed, sweep.total), (2, 2))
        self.assertEqual([(row.n, row.seed, row.messages, row.status, row.error)
                          for row in sweep.runs],
                         [(3, 5, None, 1, "exit status 1"), (4, 5, None, 1, "exit status 1")])
        self.assertEqual([(row.runs, row.failed, row.mean) for row in sweep.summary],
                         [(1, 1, None), (1, 1, None)])
        for options, error in (({"n": "3,3"}, GridError), ({"p": 0}, GridError),
                               ({"seeds": []}, ValueError), ({"seeds": 10**10}, GridError),
                               ({"jobs": 0}, ValueError),
                               ({"timeout": 0}, ValueError), ({"level": 1}, ValueError)):
            with self.subTest(options=options), self.assertRaises(error):
                plexatools.run_sweep(plexa=plexa_binary(), **options)

    def test_warmup_refused_as_plexa_sweep_refuses_it(self):
        # test_sweep_responses holds the command's refusals of the same values.
        for options, words in (
                ({"s": 300, "warmup": 300}, "must end before every grid point's stop time"),
                ({"s": 300, "warmup": 301}, "s=300 does not leave it"),
                ({"s": "300,1000", "warmup": 500}, "s=300 does not leave it"),
                ({"warmup": -1}, "cannot be negative"),
                ({"warmup": "10"}, "a number of time units")):
            with self.subTest(options=options), self.assertRaises(ValueError) as caught:
                plexatools.run_sweep(plexa=plexa_binary(), responses=True, seeds=1,
                                     **options)
            self.assertIn(words, str(caught.exception))
        with self.assertRaises(ValueError) as caught:
            plexatools.run_sweep(plexa=plexa_binary(), s=300, warmup=10)
        self.assertIn("responses=True is not given", str(caught.exception))


# Each figure of the interface beside the one the command draws from the same statistics
# (the commands' own figure functions), as the texts of its axes; then what became of pyplot
# and the backend. The sweep's line is printed too, to be checked against its summary rows.
FIGURES_CHECK = """if True:
    import json, sys
    import matplotlib
    import plexatools
    from plexatools import stats_charts, sweep_chart
    trace, plexa = sys.argv[1], sys.argv[2]
    def texts(fig):
        return [type(fig).__module__ + "." + type(fig).__name__, fig.get_size_inches().tolist(),
                [[axes.get_title(), axes.get_xlabel(), axes.get_ylabel(), axes.get_xscale(),
                  axes.get_yscale()] for axes in fig.axes]]
    size = (640, 400)
    run = plexatools.read_trace(trace, warmup="auto", charts=True)
    s, choice = run.statistics, run.warmup_choice
    sweep = plexatools.run_sweep(n=[3, 4], s=300, p=7, seeds=2, plexa=plexa, pandas=False)
    pairs = {
        "queue": (plexatools.queue_length_figure(run, size, top=3, log_y=True),
                  stats_charts.queue_length_figure(s, size, 3, log_y=True)),
        "utilisation": (plexatools.utilisation_figure(run, size, log_x=True),
                        stats_charts.utilisation_figure(s, size, log_x=True)),
        "messages": (plexatools.messages_figure(run, size),
                     stats_charts.messages_figure(s, size)),
        "warmup": (plexatools.warmup_figure(run, size, log_y=True),
                   stats_charts.warmup_figure(s, size, choice, log_y=True)),
        "sweep": (plexatools.sweep_figure(sweep, size=size),
                  sweep_chart.sweep_figure(size, sweep._grid, sweep._summaries, "n", 0.95)),
    }
    (line,) = [each for each in pairs["sweep"][0].axes[0].get_lines()
               if each.get_marker() == "o"]
    print(json.dumps({
        "figures": {name: [texts(ours), texts(theirs)] for name, (ours, theirs)
                    in pairs.items()},
        "captions": {name: pairs[name][0].texts[-1].get_text() for name in pairs},
        "chosen": [run.warmup, choice.time, choice.refusal],
        "sweep_line": [list(map(float, line.get_xdata())), list(map(float, line.get_ydata()))],
        "sweep_means": [row.mean for row in sweep.summary],
        "pyplot": "matplotlib.pyplot" in sys.modules,
        "backend": matplotlib.get_backend()}))
    """


@unittest.skipUnless(matplotlib_present(), "the figures need python3-matplotlib")
class Figures(unittest.TestCase):
    @unittest.skipIf(plexa_binary() is None, "plexa is not built (run through CTest)")
    def test_figures_are_the_commands_and_leave_pyplot_and_the_backend_alone(self):
        with tempfile.TemporaryDirectory() as scratch:
            trace = Path(scratch, "run.trace")
            with open(trace, "wb") as stream:
                subprocess.run([plexa_binary(), "-n", "20", "-s", "20000", "-p", "50", "-t"],
                               stdout=stream, check=True, timeout=120)
            # A backend of the user's own, which pyplot or matplotlib.use would replace, as
            # test_charts' NoPyplot sets it.
            result = python_with_tools(trace, plexa_binary(), code=FIGURES_CHECK,
                                       MPLBACKEND="svg")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        found = json.loads(result.stdout)
        self.assertEqual((found["pyplot"], found["backend"]), (False, "svg"))
        for name, (ours, theirs) in found["figures"].items():
            with self.subTest(figure=name):
                self.assertEqual(ours, theirs)
                kind, inches, axes = ours
                self.assertEqual((kind, inches), ("matplotlib.figure.Figure", [6.4, 4.0]))
                self.assertTrue(axes[0][0], "a figure with no title")
                self.assertTrue(found["captions"][name].startswith(
                    f"plexatools (wordrt) {TREE_VERSION}; "), found["captions"][name])
        # The scales asked for reach the figures: log y on the queue chart's rows, log x on
        # the utilisation chart.
        self.assertEqual({tuple(axes[3:]) for axes in found["figures"]["queue"][0][2]},
                         {("linear", "log")})
        self.assertEqual(found["figures"]["utilisation"][0][2][0][3:], ["log", "linear"])
        self.assertEqual(len(found["figures"]["queue"][0][2]), 3)
        # MSER-5 could choose in this run, and the run was read from its cut.
        warmup, cut, refusal = found["chosen"]
        self.assertEqual((warmup, refusal), (cut, None))
        self.assertIn(f"MSER-5's warm-up: time 0 to {cut}",
                      found["figures"]["warmup"][0][2][0][0])
        # The sweep's line: -n 3 and 4 against the mean counts of its summary rows.
        xs, ys = found["sweep_line"]
        self.assertEqual(xs, [3, 4])
        for drawn, mean in zip(ys, found["sweep_means"]):
            self.assertAlmostEqual(drawn, mean, places=3)
        self.assertIn(f"plexa {plexa_binary()} (plexa (wordrt) {TREE_VERSION})",
                      found["captions"]["sweep"].replace("\n", " "))
        self.assertIn("command: plexatools.run_sweep(n=[3, 4], s=[300], p=[7], seeds=[0, 1])",
                      found["captions"]["sweep"].replace("\n", " "))

    def test_a_figure_needs_what_it_is_drawn_from(self):
        plain = plexatools.read_trace(HAND_TRACE, warmup=5, events=False, pandas=False)
        charted = plexatools.read_trace(HAND_TRACE, warmup=5, events=False, pandas=False,
                                        charts=True)
        self.assertIsNone(charted.warmup_choice)
        cases = [(function, plain, {}, "charts=True") for function in (
            plexatools.queue_length_figure, plexatools.utilisation_figure,
            plexatools.messages_figure)]
        cases += [(plexatools.warmup_figure, charted, {}, 'warmup="auto"'),
                  (plexatools.messages_figure, charted, {"size": (50, 600)}, "between 100"),
                  (plexatools.messages_figure, charted, {"size": 600}, "(width, height)"),
                  (plexatools.queue_length_figure, charted, {"top": 0}, "at least one node")]
        for function, run, options, words in cases:
            with self.subTest(function=function.__name__, options=options):
                with self.assertRaises(ValueError) as caught:
                    function(run, **options)
                self.assertIn(words, str(caught.exception))

    def test_the_warmup_figure_of_a_run_too_short_for_mser5(self):
        # 20 time units make 20 intervals, too few for MSER-5: no cut, and the chart says so;
        # charts=True is not needed for its series, which is MSER-5's own.
        run = plexatools.read_trace(HAND_TRACE, warmup="auto", events=False, pandas=False)
        self.assertEqual((run.warmup, run.warmup_choice.time), (0, 0))
        self.assertIsNotNone(run.warmup_choice.refusal)
        axes = plexatools.warmup_figure(run).axes[0]
        self.assertIn("MSER-5 chose no warm-up", axes.get_title())


class EntryPoints(unittest.TestCase):
    def test_entry_functions_run_the_commands(self):
        for module, name in (("stats", "plexa-stats"), ("sweep", "plexa-sweep")):
            with self.subTest(command=name):
                result = python_with_tools("--version", code=f"import sys; from plexatools."
                                           f"{module} import entry; sys.exit(entry())")
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr),
                                 (0, f"{name} (wordrt) {TREE_VERSION}\n", b""))
        code = "import sys; from plexatools.stats import entry; sys.exit(entry())"
        self.assertEqual(python_with_tools(HAND_TRACE, code=code).stdout,
                         run_tool("plexa-stats", HAND_TRACE).stdout)
        failed = python_with_tools(HAND_TRACE.parent / "no such trace", code=code)
        self.assertEqual(failed.returncode, 1)
        self.assertEqual(len(failed.stderr.decode().splitlines()), 1, failed.stderr)


class Pyproject(unittest.TestCase):
    def test_pyproject_names_the_package_its_version_and_entry_points(self):
        try:
            import tomllib
        except ImportError:
            self.skipTest("tomllib needs Python 3.11")
        with open(TOOLS / "pyproject.toml", "rb") as file:
            project = tomllib.load(file)
        meta = project["project"]
        self.assertEqual(meta["name"], "plexatools")
        self.assertEqual(meta["requires-python"], ">=3.9")
        self.assertEqual(project["build-system"]["build-backend"], "setuptools.build_meta")
        self.assertEqual(set(meta["optional-dependencies"]["all"]),
                         {"matplotlib", "pandas", "tqdm", "distributed"})
        version_file = project["tool"]["setuptools"]["dynamic"]["version"]["file"]
        self.assertEqual((TOOLS / version_file).read_text().strip(), TREE_VERSION)
        self.assertIn("VERSION", project["tool"]["setuptools"]["package-data"]["plexatools"])
        self.assertEqual(meta["scripts"], {"plexa-stats": "plexatools.stats:entry",
                                           "plexa-sweep": "plexatools.sweep:entry"})
        for target in meta["scripts"].values():
            module, function = target.split(":")
            self.assertTrue(callable(getattr(__import__(module, fromlist=[function]),
                                             function)))


if __name__ == "__main__":
    unittest.main()
