# SPDX-License-Identifier: MIT
"""plexatools from Python: read_trace and run_sweep against the CSV files the commands write
for the same input, the commands' entry points, and the package's pyproject.toml."""
import csv
import io
import math
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from tool_support import TOOLS, TRACES, plexa_binary, run_tool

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


def python_with_tools(*arguments, code):
    """Runs Debian's Python on `code` with the tree's modules on PYTHONPATH, as an install
    that pip made would have them, and no other way to find them."""
    environment = dict(os.environ, PYTHONPATH=str(TOOLS))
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
        with tempfile.TemporaryDirectory() as scratch:
            summary = Path(scratch, "summary.csv")
            result = run_tool("plexa-sweep", "--plexa", plexa_binary(), "-n", "3,4", "-s",
                              "300", "-p", "7", "--seeds", "3", "--runs", "-", "--summary",
                              summary, "-q", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            runs_columns, runs_rows = csv_values(result.stdout.decode())
            summary_columns, summary_rows = csv_values(summary.read_text())
        self.assertEqual(len(runs_rows), 6)
        for use_pandas in pandas_modes():
            with self.subTest(pandas=use_pandas):
                sweep = plexatools.run_sweep(n=[3, 4], s=300, p="7", seeds=3,
                                             plexa=plexa_binary(), jobs=2, pandas=use_pandas)
                self.assertEqual((sweep.failed, sweep.total), (0, 6))
                columns, rows = table_values(sweep.runs)
                self.assertEqual(columns, runs_columns)
                # The seconds are each run's own wall-clock time; the error of a run that
                # succeeded is an empty text, not a missing value.
                seconds = columns.index("seconds")
                self.assertEqual([row[:seconds] for row in rows],
                                 [row[:seconds - 1] + (row[seconds - 1] or "",)
                                  for row in runs_rows])
                self.assertTrue(all(row[seconds] >= 0 for row in rows))
                self.assertEqual(table_values(sweep.summary), (summary_columns, summary_rows))

    def test_failed_runs_are_rows_and_bad_arguments_raise(self):
        sweep = plexatools.run_sweep(n=[3, 4], seeds=[5], plexa="/bin/false", pandas=False)
        self.assertEqual((sweep.failed, sweep.total), (2, 2))
        self.assertEqual([(row.n, row.seed, row.messages, row.status, row.error)
                          for row in sweep.runs],
                         [(3, 5, None, 1, "exit status 1"), (4, 5, None, 1, "exit status 1")])
        self.assertEqual([(row.runs, row.failed, row.mean) for row in sweep.summary],
                         [(1, 1, None), (1, 1, None)])
        for options, error in (({"n": "3,3"}, GridError), ({"p": 0}, GridError),
                               ({"seeds": []}, ValueError), ({"jobs": 0}, ValueError),
                               ({"timeout": 0}, ValueError), ({"level": 1}, ValueError)):
            with self.subTest(options=options), self.assertRaises(error):
                plexatools.run_sweep(plexa=plexa_binary(), **options)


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
