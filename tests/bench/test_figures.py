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


def running(command_line: str) -> bool:
    """Whether a process runs with this command line (its words joined by NUL)."""
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "cmdline").read_bytes().rstrip(b"\0") == command_line.encode():
                return True
        except OSError:
            continue
    return False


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

    def test_a_termination_ends_the_program_being_measured(self):
        build = self.build_with(1, 1)
        (build / "bin" / "plexa").write_text("#!/bin/sh\nexec sleep 31.25\n")
        tool = subprocess.Popen([sys.executable, str(SCRIPT), "--runs", "1", "--only", "plexa-defaults",
                                 str(build)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Until the stand-in runs.
        while not running("sleep\0" "31.25"):
            self.assertIsNone(tool.poll())
        tool.terminate()
        out, err = tool.communicate(timeout=10)
        self.assertEqual(tool.returncode, 1)
        self.assertEqual(err, "figures.py: interrupted\n")
        self.assertEqual(out, "")
        self.assertFalse(running("sleep\0" "31.25"))

    def test_refusals_name_what_is_wrong_before_anything_runs(self):
        build = self.build_with(501907, 501907)
        not_allowed = max(os.sched_getaffinity(0)) + 1
        cases = [
            (["--only", "plexa-defaults,plexa-42", str(build)], "no such figure: 'plexa-42'"),
            (["--only", "", str(build)], "no such figure: ''"),
            ([str(build / "nowhere")], f"no build directory {build}/nowhere: run make first"),
            (["--cpu", str(not_allowed), str(build)], f"--cpu {not_allowed}: not one of the processors"),
            (["--samples", str(build), str(build)], f"--samples {build}: Is a directory"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = figures("--runs", "1", *args)
                self.assertEqual(run.returncode, 2)
                self.assertIn(message, run.stderr)
                self.assertNotIn("run 1 of 1 done", run.stderr)

    def test_unreadable_samples_and_a_full_output_are_said(self):
        run = figures("--table-from", "/nonexistent/samples.txt")
        self.assertEqual(run.returncode, 1)
        self.assertIn("--table-from /nonexistent/samples.txt: No such file or directory", run.stderr)
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f, open("/dev/full", "w") as full:
            f.write("figures get ours cpu_seconds 0.2\nfigures get peer cpu_seconds 0.1\n")
            f.flush()
            run = subprocess.run([sys.executable, str(SCRIPT), "--table-from", f.name],
                                 stdout=full, stderr=subprocess.PIPE, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, "figures.py: standard output: No space left on device\n")


if __name__ == "__main__":
    unittest.main()
