# SPDX-License-Identifier: MIT
"""The charts as Figures, read back from their Axes and texts: labels, ranges, the warm-up,
the window their values cover, logarithmic axes, throughput against the stop time, the
caption, and that making them leaves pyplot and the user's backend alone."""
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from tool_support import HERE, TOOLS, TRACES, matplotlib_present, plexa_binary, png_text, run_tool

HAND_TRACE = TRACES / "busy_queue_self_send.txt"
FAKE = HERE / "sweep" / "fake_plexa"
VERSION = (TOOLS.parents[1] / "VERSION").read_text(encoding="utf-8").splitlines()[0]

if matplotlib_present():
    from plexatools import charts, stats_charts
    from plexatools.node_statistics import RunStatistics
    from plexatools.provenance import Provenance
    from plexatools.steady_state import WarmupChoice, choose_warmup
    from plexatools.sweep_chart import sweep_figure
    from plexatools.sweep_grid import Grid, Point
    from plexatools.sweep_tables import PointSummary
    from plexatools.trace import TraceReader

SIZE = (800, 500)


def statistics_of(path, warmup=0):
    with open(path, "rb") as stream:
        reader = TraceReader(stream)
        s = RunStatistics(reader.header, keep_series=True, warmup=warmup)
        s.read(reader.events())
        s.finish(reader.count)
    return s


def warmup_lines(axes):
    return [line for line in axes.get_lines() if line.get_gid() == "warmup"]


@unittest.skipUnless(matplotlib_present(), "charts need python3-matplotlib")
class StatsFigures(unittest.TestCase):
    def test_the_window_of_each_chart_with_a_warmup(self):
        # busy_queue_self_send.txt with a warm-up of 5 (its story is in test_stats.py):
        # node 1 processes through [5, 20], 15 of 15; node 2 over [12, 14) and [14, 20), 8
        # of 15; node 3 never. Messages processed at 6, 11 and 14 fall in the window: 3 in
        # 15 time units, 0.2 a time unit; the run's intervals are 1 time unit wide.
        s = statistics_of(HAND_TRACE, warmup=5)
        use = stats_charts.utilisation_figure(s, SIZE).axes[0]
        self.assertIn("time 5 to 20", use.get_title())
        self.assertEqual(use.get_xlabel(), "node")
        heights = [patch.get_height() for patch in use.patches]
        for height, expected in zip(heights, [1.0, 8 / 15, 0.0]):
            self.assertAlmostEqual(height, expected)
        self.assertEqual(len(heights), 3)

        fig = stats_charts.messages_figure(s, SIZE)
        self.assertEqual(len(fig.axes), 1, "no second axis for a cumulative line")
        axes = fig.axes[0]
        self.assertIn("time 0 to 20", axes.get_title())
        self.assertEqual(axes.get_xlabel(), "simulated time (time units)")
        self.assertEqual(axes.get_ylabel(), "messages processed per time unit")
        self.assertEqual(axes.get_xlim(), (0, 20))
        (mean,) = [c for c in axes.collections if "mean" in str(c.get_label())]
        ((start, level), (end, _)) = mean.get_segments()[0]
        self.assertEqual((start, end), (5, 20))
        self.assertAlmostEqual(level, 0.2)
        self.assertIn("time 5 to 20", mean.get_label())
        (line,) = warmup_lines(axes)
        self.assertEqual(list(line.get_xdata()), [5, 5])

        queue = stats_charts.queue_length_figure(s, SIZE, 2)
        self.assertEqual(len(queue.axes), 2)
        self.assertIn("time 0 to 20", queue.axes[0].get_title())
        for each in queue.axes:
            self.assertEqual(len(warmup_lines(each)), 1)
            self.assertEqual(each.get_ylim()[0], 0)
        self.assertEqual(queue.axes[-1].get_xlabel(), "simulated time (time units)")

    def test_no_warmup_no_line(self):
        s = statistics_of(HAND_TRACE)
        for fig in (stats_charts.messages_figure(s, SIZE),
                    stats_charts.queue_length_figure(s, SIZE, 1)):
            self.assertEqual(warmup_lines(fig.axes[0]), [])

    @unittest.skipUnless(plexa_binary(), "needs the tree's plexa (run by CTest)")
    def test_ranges_follow_the_values(self):
        with tempfile.TemporaryDirectory() as scratch:
            trace = Path(scratch, "t.txt")
            trace.write_bytes(subprocess.run([plexa_binary(), "-t", "-n", "40", "-s", "100000",
                                              "-p", "300"], capture_output=True,
                                             check=True).stdout)
            s = statistics_of(trace)
            with open(trace, "rb") as stream:
                choice = choose_warmup(stream)
        values = [s.utilisation(node) for node in range(1, 41)]
        low, high = stats_charts.utilisation_figure(s, SIZE).axes[0].get_ylim()
        # The nodes' utilisations lie near 0.5, far from both 0 and 1.
        self.assertTrue(0 < low < min(values) and max(values) < high < 1, (low, high, values))
        axes = stats_charts.messages_figure(s, SIZE).axes[0]
        self.assertGreater(axes.get_ylim()[0], 0)
        warm = stats_charts.warmup_figure(s, SIZE, choice).axes[0]
        self.assertGreater(warm.get_ylim()[0], 0)
        self.assertLessEqual(warm.get_ylim()[0], min(choice.counts))
        self.assertGreaterEqual(warm.get_ylim()[1], max(choice.counts))

    def test_warmup_chart_of_a_known_series(self):
        # 10 intervals of 2 time units at 20 then 90 at 10, cut at time 20: the moving average
        # over 25 intervals is 20 at first and 10 from the 35th interval (index 34) on, when
        # its 25 intervals are past the cut; the mean after the cut is 10.
        counts = (20,) * 10 + (10,) * 90
        choice = WarmupChoice(20, 100, 2, None, counts)
        axes = stats_charts.warmup_figure(statistics_of(HAND_TRACE), SIZE, choice).axes[0]
        self.assertIn("time 0 to 20", axes.get_title())
        (line,) = warmup_lines(axes)
        self.assertEqual(list(line.get_xdata()), [20, 20])
        (average,) = [each for each in axes.get_lines() if "moving" in each.get_label()]
        ys = list(average.get_ydata())
        self.assertEqual((ys[0], ys[33], ys[34], ys[-1]), (20, 10 + 10 * 1 / 25, 10, 10))
        self.assertEqual(list(average.get_xdata())[:2], [1, 3])
        (after,) = [c for c in axes.collections if "after the cut" in str(c.get_label())]
        self.assertEqual(after.get_segments()[0].tolist(), [[20, 10], [200, 10]])
        self.assertEqual(axes.get_xlim(), (0, 200))
        self.assertEqual(axes.get_ylim(), (9, 21))

    def test_log_axes(self):
        s = statistics_of(HAND_TRACE)
        choice = WarmupChoice(20, 100, 2, None, (20,) * 10 + (10,) * 90)
        for name, fig in (
                ("messages", stats_charts.messages_figure(s, SIZE, log_x=True, log_y=True)),
                ("utilisation", stats_charts.utilisation_figure(s, SIZE, log_x=True, log_y=True)),
                ("queue", stats_charts.queue_length_figure(s, SIZE, 2, log_x=True, log_y=True)),
                ("warmup", stats_charts.warmup_figure(s, SIZE, choice, log_x=True, log_y=True))):
            for axes in fig.axes:
                with self.subTest(chart=name):
                    self.assertEqual((axes.get_xscale(), axes.get_yscale()), ("log", "log"))
        plain = stats_charts.messages_figure(s, SIZE).axes[0]
        self.assertEqual((plain.get_xscale(), plain.get_yscale()), ("linear", "linear"))

    def test_caption_says_what_made_the_chart(self):
        provenance = Provenance("plexa-stats", None, [7], None, 5,
                                argv=["plexa-stats", "-w", "5", "a trace.txt"])
        fig = stats_charts.utilisation_figure(statistics_of(HAND_TRACE, 5), SIZE, provenance)
        caption = charts.caption_text(fig)
        for part in (f"plexa-stats (wordrt) {VERSION}", "plexa not named", "seed 7",
                     "no intervals", "warm-up 5 time units",
                     "command: plexa-stats -w 5 'a trace.txt'"):
            self.assertIn(part, caption.replace("\n", " "))
        self.assertEqual(charts.caption_text(stats_charts.utilisation_figure(
            statistics_of(HAND_TRACE), SIZE)), "")


def summary(s, counts, n=500, p=1000):
    return PointSummary(Point(n, s, p), len(counts), counts, 0.95)


@unittest.skipUnless(matplotlib_present(), "charts need python3-matplotlib")
class SweepFigure(unittest.TestCase):
    # Two seeds a point: counts 19 and 21 have mean 20 and standard error 1, so the 95%
    # half-width is t(0.975; 1) = 12.706 (from a table); 50 and 70 have mean 60 and
    # half-width 10 x 12.706 = 127.06. Relative to the means: 63.5% and 211.8%.
    def figure(self, along, **options):
        if along == "s":
            grid = Grid({"s": [100, 200]}, [0, 1])
            points = [summary(100, [19, 21]), summary(200, [50, 70])]
        else:
            grid = Grid({"n": [100, 200]}, [0, 1])
            points = [summary(1000000, [19, 21], n=100), summary(1000000, [50, 70], n=200)]
        return sweep_figure(SIZE, grid, points, along, 0.95, **options).axes[0]

    def test_throughput_against_the_stop_time(self):
        axes = self.figure("s")
        (line,) = [each for each in axes.get_lines() if each.get_marker() == "o"]
        self.assertEqual(list(line.get_xdata()), [100, 200])
        self.assertEqual(list(line.get_ydata()), [0.2, 0.3])
        self.assertEqual(axes.get_xlabel(), "stop time (-s, time units)")
        self.assertIn("throughput", axes.get_ylabel())
        (bars,) = axes.collections
        ((_, low), (_, high)) = bars.get_segments()[0]
        self.assertAlmostEqual((high - low) / 2, 12.706 / 100, places=4)
        self.assertIn("half-width ≤ 212% of the mean", axes.get_title().replace("\n", " "))

    def test_counts_against_another_key(self):
        axes = self.figure("n")
        (line,) = [each for each in axes.get_lines() if each.get_marker() == "o"]
        self.assertEqual(list(line.get_ydata()), [20, 60])
        self.assertEqual(axes.get_ylabel(), "messages processed (mean)")
        self.assertEqual(axes.get_xlabel(), "nodes (-n)")
        self.assertEqual((axes.get_xscale(), axes.get_yscale()), ("linear", "linear"))
        logged = self.figure("n", log_x=True, log_y=True)
        self.assertEqual((logged.get_xscale(), logged.get_yscale()), ("log", "log"))

    def test_a_response_with_its_window(self):
        # Mean waits 10 and 14 at -n 100, 30 and 30 at -n 200: means 12 and 30, the first
        # with the half-width 2 x 12.706 (t from a table), 212% of its mean.
        from plexatools.responses import Responses
        grid = Grid({"n": [100, 200]}, [0, 1])
        points = [PointSummary(Point(n, 1000, 1000), 2, [5, 6], 0.95,
                               [Responses(0.5, 0.5, wait, 1.0, 3) for wait in waits])
                  for n, waits in ((100, (10.0, 14.0)), (200, (30.0, 30.0)))]
        axes = sweep_figure(SIZE, grid, points, "n", 0.95, drawn="mean_wait",
                            warmup=300).axes[0]
        (line,) = [each for each in axes.get_lines() if each.get_marker() == "o"]
        self.assertEqual(list(line.get_ydata()), [12.0, 30.0])
        self.assertEqual(axes.get_ylabel(), "mean wait in a work queue (time units, mean)")
        title = axes.get_title().replace("\n", " ")
        self.assertIn("mean wait against nodes", title)
        self.assertIn("measured from time 300 to the stop time", title)
        self.assertIn("half-width ≤ 212% of the mean", title)
        self.assertEqual(list(axes.get_xticks()), [100, 200])

    def test_precision_of_narrow_intervals(self):
        # 999 and 1001: mean 1000, half-width 12.706, 1.3% of the mean.
        grid = Grid({"n": [5]}, [0, 1])
        axes = sweep_figure(SIZE, grid, [summary(1000000, [999, 1001], n=5)], "n", 0.95).axes[0]
        self.assertIn("95% interval of the mean, half-width ≤ 1.3% of the mean",
                      axes.get_title().replace("\n", " "))


BACKEND_CHECK = """
import sys, tempfile, os
sys.path.insert(0, sys.argv[1])
import matplotlib
from plexatools import charts, stats_charts, sweep_chart
from plexatools.node_statistics import RunStatistics
from plexatools.sweep_grid import Grid, Point
from plexatools.sweep_tables import PointSummary
from plexatools.trace import TraceReader
with open(sys.argv[2], "rb") as stream:
    reader = TraceReader(stream)
    s = RunStatistics(reader.header, keep_series=True)
    s.read(reader.events())
    s.finish(reader.count)
figures = [stats_charts.queue_length_figure(s, (400, 300), 2),
           stats_charts.utilisation_figure(s, (400, 300)),
           stats_charts.messages_figure(s, (400, 300)),
           sweep_chart.sweep_figure((400, 300), Grid({}, [0, 1]),
                                    [PointSummary(Point(5, 10, 1), 2, [3, 4], 0.95)], "n", 0.95)]
with tempfile.TemporaryDirectory() as scratch:
    for index, fig in enumerate(figures):
        charts.save(fig, os.path.join(scratch, f"{index}.png"))
print(type(figures[0]).__module__, type(figures[0]).__name__)
print("pyplot" if "matplotlib.pyplot" in sys.modules else "no pyplot")
print(matplotlib.get_backend())
"""


@unittest.skipUnless(matplotlib_present(), "charts need python3-matplotlib")
class NoPyplot(unittest.TestCase):
    def test_figures_leave_pyplot_and_the_backend_alone(self):
        # A backend of the user's own choosing, which pyplot or matplotlib.use would replace.
        environment = dict(os.environ, MPLBACKEND="svg")
        result = subprocess.run([sys.executable, "-c", BACKEND_CHECK, str(TOOLS),
                                 str(HAND_TRACE)], capture_output=True, env=environment,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout.decode().splitlines(),
                         ["matplotlib.figure Figure", "no pyplot", "svg"])


@unittest.skipUnless(matplotlib_present(), "charts need python3-matplotlib")
class ToolCharts(unittest.TestCase):
    def test_each_png_carries_the_provenance(self):
        with tempfile.TemporaryDirectory() as scratch:
            arguments = [HAND_TRACE, "-q", "--charts", Path(scratch, "c"), "-w", "5"]
            result = run_tool("plexa-stats", *arguments)
            self.assertEqual(result.returncode, 0, result.stderr)
            command = shlex.join([str(TOOLS / "plexa-stats"), *map(str, arguments)])
            names = sorted(os.listdir(Path(scratch, "c")))
            self.assertEqual(names, ["messages.png", "queue_length.png", "utilisation.png"])
            for name in names:
                text = png_text(Path(scratch, "c", name))
                self.assertEqual(text["Software"], f"plexa-stats (wordrt) {VERSION}")
                self.assertEqual(text["Description"], command)
                record = json.loads(text["Comment"])
                self.assertEqual((record["command"], record["warmup"], record["seeds"]),
                                 (command, 5, [0]))

    def test_sweep_chart_with_log_axes_carries_the_provenance(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = run_tool("plexa-sweep", "--plexa", FAKE, "-n", "10,11", "-r", "0:3",
                              "--chart", "c.png", "--log-x", "--log-y", "--quiet", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            text = png_text(Path(scratch, "c.png"))
            # The stand-in has no count for --version's plexa defaults, and exits with 3.
            self.assertEqual(text["Source"], f"{FAKE} (version unknown)")
            self.assertEqual(json.loads(text["Comment"])["seeds"], [0, 1, 2, 3])

    @unittest.skipUnless(plexa_binary(), "needs the tree's plexa (run by CTest)")
    def test_auto_warmup_adds_its_chart(self):
        with tempfile.TemporaryDirectory() as scratch:
            trace = Path(scratch, "t.txt")
            trace.write_bytes(subprocess.run([plexa_binary(), "-t", "-n", "20", "-s", "50000",
                                              "-p", "200"], capture_output=True,
                                             check=True).stdout)
            result = run_tool("plexa-stats", trace, "-q", "--warmup", "auto", "--charts",
                              Path(scratch, "c"), "--log-y")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(os.listdir(Path(scratch, "c"))),
                             ["messages.png", "queue_length.png", "utilisation.png",
                              "warmup.png"])


if __name__ == "__main__":
    unittest.main()
