# SPDX-License-Identifier: MIT
"""bench/figures.py: the table from samples, and runs of stand-ins for the programs."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE.parents[1] / "bench" / "figures.py"


def figures(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True)


def line_of(table: str, title: str) -> str:
    return next(line for line in table.splitlines() if line.startswith(title))


class TableFromSamples(unittest.TestCase):
    def test_medians_ratios_and_verdicts(self):
        samples = "\n".join([
            # plexa's defaults: medians 0.12 and 0.10, a ratio of 1.2 against a goal of 1.3
            "figures plexa-defaults ours cpu_seconds 0.12",
            "figures plexa-defaults ours cpu_seconds 0.50",
            "figures plexa-defaults ours cpu_seconds 0.11",
            "figures plexa-defaults peer cpu_seconds 0.10",
            "figures plexa-defaults peer cpu_seconds 0.09",
            "figures plexa-defaults peer cpu_seconds 0.30",
            # the inline get: 0.2 / 0.1 = 2.0 against 1.5
            "figures get ours cpu_seconds 0.2",
            "figures get peer cpu_seconds 0.1",
            # lines of other benchmarks in the same file are not the table's
            "streams 16MiB runtime write_seconds 0.05",
        ]) + "\n"
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write(samples)
            f.flush()
            run = figures("--table-from", f.name)
        self.assertEqual(run.returncode, 0, run.stderr)
        defaults = line_of(run.stdout, "plexa defaults / state machine").split()
        self.assertEqual(defaults[-7:], ["120.0", "100.0", "1.200", "<=", "1.3", "3", "met"])
        self.assertNotIn("not", defaults)
        get = line_of(run.stdout, "inline get")
        self.assertIn(" 2.000 ", get)
        self.assertTrue(get.endswith("not met"))
        # Figures the samples lack are named, the 32-bit ones with the build they need.
        self.assertIn("(no i386 build: make i386)", line_of(run.stdout, "i386: tarvo"))
        self.assertIn("(not measured in this run)", line_of(run.stdout, "tarvo n=500"))


class RunsOfStandIns(unittest.TestCase):
    """A build directory whose plexa and plexa_floor are small scripts."""

    def build_with(self, plexa_count: int, floor_count: int) -> pathlib.Path:
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        (root / "bin").mkdir()
        for name, count in (("plexa", plexa_count), ("plexa_floor", floor_count)):
            program = root / "bin" / name
            program.write_text(f"#!/bin/sh\nprintf 'Plexa entered\\r\\nMessages processed: {count}\\r\\n'\n")
            program.chmod(0o755)
        return root

    def test_the_figures_of_programs_that_agree_are_measured_and_the_rest_named(self):
        build = self.build_with(501907, 501907)
        run = figures("--runs", "3", str(build))
        self.assertEqual(run.returncode, 0, run.stderr)
        for title in ("plexa defaults", "plexa -n 100000", "plexa -n 1000000"):
            self.assertRegex(line_of(run.stdout, title), r"\s3\s+(met|not met)$")
        self.assertIn(f"(not built: {build}/bin/tarvo, {build}/bin/tarvo_chain_floor)",
                      line_of(run.stdout, "tarvo n=500"))
        self.assertIn("(no i386 build: make i386)", line_of(run.stdout, "i386: plexa"))

    def test_only_the_figures_asked_for_are_measured(self):
        build = self.build_with(501907, 501907)
        run = figures("--runs", "1", "--only", "plexa-defaults", str(build))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(line_of(run.stdout, "plexa defaults"), r"\s1\s+(met|not met)$")
        self.assertIn("(not asked for)", line_of(run.stdout, "plexa -n 100000"))

    def test_programs_that_count_differently_are_refused(self):
        build = self.build_with(501907, 501906)
        run = figures("--runs", "1", "--only", "plexa-defaults", str(build))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("outputs differ", run.stderr)

    def test_an_unknown_figure_is_named(self):
        run = figures("--only", "plexa-defaults,plexa-42", os.devnull)
        self.assertEqual(run.returncode, 2)
        self.assertIn("no such figure: plexa-42", run.stderr)


if __name__ == "__main__":
    unittest.main()
