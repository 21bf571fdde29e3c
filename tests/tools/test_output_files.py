# SPDX-License-Identifier: MIT
"""How both tools write their files: never over the input, never through a fixed temporary
name, every output checked before the input is read, and a new file's permissions."""
import os
import signal
import stat
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tool_support import HERE, TOOLS, TRACES, matplotlib_present, run_tool

HAND_TRACE = TRACES / "busy_queue_self_send.txt"
FAKE = HERE / "sweep" / "fake_plexa"


class Scratch(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        self.trace = self.dir / "t.txt"
        self.trace.write_bytes(HAND_TRACE.read_bytes())

    def entries(self):
        return sorted(path.name for path in self.dir.iterdir())


class OutputIsTheInput(Scratch):
    def test_an_output_that_is_the_trace_is_refused_and_the_trace_kept(self):
        (self.dir / "link.txt").symlink_to(self.trace)
        os.link(self.trace, self.dir / "hard.txt")
        cases = [(["t.txt", "-N", "t.txt"], None), (["t.txt", "-e", "t.txt"], None),
                 (["t.txt", "-N", "link.txt"], None), (["link.txt", "-e", "hard.txt"], None),
                 (["-N", "t.txt"], "t.txt"), (["-", "-e", "./t.txt"], "t.txt")]
        for arguments, stdin in cases:
            with self.subTest(arguments=arguments, stdin=stdin):
                with open(self.dir / (stdin or os.devnull), "rb") as source:
                    result = subprocess.run([str(TOOLS / "plexa-stats"), *arguments],
                                            stdin=source, capture_output=True, cwd=self.dir,
                                            timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("it is the input being read", result.stderr.decode())
                self.assertEqual(self.trace.read_bytes(), HAND_TRACE.read_bytes())
                self.assertEqual(self.entries(), ["hard.txt", "link.txt", "t.txt"])


class NoFixedTemporaryName(Scratch):
    def test_a_users_file_or_a_planted_link_beside_the_output_is_left_alone(self):
        victim = self.dir / "victim"
        cases = [("plexa-stats", [self.trace, "-N", "nodes.csv"], "nodes.csv"),
                 ("plexa-stats", [self.trace, "-e", "events.csv", "-q"], "events.csv"),
                 ("plexa-sweep", ["--plexa", FAKE, "-n", "5", "-r", "0,1", "--runs", "runs.csv",
                                  "--summary", "summary.csv"], "summary.csv")]
        for tool, arguments, output in cases:
            for planted in ("file", "link"):
                with self.subTest(tool=tool, output=output, planted=planted):
                    partial = self.dir / f"{output}.partial"
                    victim.write_text("precious\n")
                    if planted == "file":
                        partial.write_text("precious\n")
                    else:
                        partial.symlink_to(victim)
                    before = self.entries()
                    result = run_tool(tool, *arguments, cwd=self.dir)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(victim.read_text(), "precious\n")
                    self.assertEqual(partial.read_text(), "precious\n")
                    # Each CSV has its provenance beside it.
                    written = {output, "runs.csv"} if tool == "plexa-sweep" else {output}
                    written |= {f"{name}.json" for name in written}
                    self.assertEqual(self.entries(), sorted(set(before) | written))
                    self.assertGreater((self.dir / output).stat().st_size, 0)
                    for path in [partial] + [self.dir / name for name in written]:
                        path.unlink(missing_ok=True)

    def test_a_failed_run_removes_only_its_own_temporary_file(self):
        (self.dir / "nodes.csv.partial").write_text("precious\n")
        (self.dir / "nodes.csv").write_text("last week's\n")
        result = run_tool("plexa-stats", "-", "-N", "nodes.csv", stdin=b"not a trace\n",
                          cwd=self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.entries(), ["nodes.csv", "nodes.csv.partial", "t.txt"])
        self.assertEqual((self.dir / "nodes.csv").read_text(), "last week's\n")
        self.assertEqual((self.dir / "nodes.csv.partial").read_text(), "precious\n")

    def test_outputs_have_a_new_files_permissions(self):
        charts = ["--charts", "charts"] if matplotlib_present() else []
        for mask in (0o022, 0o002, 0o077):
            with self.subTest(umask=oct(mask)):
                result = subprocess.run(
                    [str(TOOLS / "plexa-stats"), self.trace, "-N", "nodes.csv", *charts],
                    cwd=self.dir, capture_output=True, timeout=120,
                    preexec_fn=lambda: os.umask(mask))
                self.assertEqual(result.returncode, 0, result.stderr)
                written = [self.dir / "nodes.csv"]
                if charts:
                    written += sorted((self.dir / "charts").iterdir())
                for path in written:
                    self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o666 & ~mask, path)


class OutputsCheckedFirst(Scratch):
    def test_an_output_that_cannot_be_written_is_refused_before_reading(self):
        # Standard input is a pipe nobody writes to: a tool that read it before checking its
        # outputs would wait, and the test would time out.
        (self.dir / "a directory").mkdir()
        (self.dir / "plain").write_text("")
        cases = [
            ("plexa-stats", ["-", "-N", "a directory"],
             "a directory: cannot write: it is a directory"),
            ("plexa-stats", ["-", "-e", "missing/events.csv"],
             "missing/events.csv: cannot write: no directory missing"),
            ("plexa-stats", ["-", "-c", "plain/charts"], "plain/charts: cannot write the charts: "),
            ("plexa-sweep", ["--plexa", FAKE, "-n", "9", "--summary", "a directory"],
             "a directory: cannot write: it is a directory"),
            ("plexa-sweep", ["--plexa", FAKE, "-n", "9", "--runs", "a directory"],
             "a directory: cannot write: it is a directory"),
        ]
        for tool, arguments, message in cases:
            with self.subTest(tool=tool, arguments=arguments):
                process = subprocess.Popen([str(TOOLS / tool), *arguments], cwd=self.dir,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                try:
                    stdout, stderr = process.communicate(timeout=30)
                finally:
                    process.kill()
                self.assertEqual(process.returncode, 1, stderr)
                self.assertTrue(stderr.decode().startswith(f"{tool}: "), stderr)
                self.assertIn(message, stderr.decode())
                self.assertEqual(stderr.count(b"\n"), 1, stderr)

    def test_two_outputs_of_one_name_are_a_usage_error(self):
        cases = [("plexa-stats", [self.trace, "-N", "x.csv", "-e", "./x.csv"]),
                 ("plexa-sweep", ["--plexa", FAKE, "--runs", "x.csv", "--summary", "x.csv"])]
        for tool, arguments in cases:
            with self.subTest(tool=tool):
                result = run_tool(tool, *arguments, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(self.entries(), ["t.txt"])


class SpecialFiles(Scratch):
    def test_a_fifo_is_written_into_and_stays_a_fifo(self):
        # As a shell's redirection would: the reader gets the CSV, the FIFO is not replaced
        # by a regular file, and no sidecar is made beside it.
        fifo = self.dir / "nodes.fifo"
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", str(fifo)], stdout=subprocess.PIPE)
        result = run_tool("plexa-stats", "-q", HAND_TRACE, "-N", fifo.name, cwd=self.dir)
        received, _ = reader.communicate(timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(received.startswith(b"node,"), received[:80])
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertEqual(self.entries(), ["nodes.fifo", "t.txt"])

    def test_a_full_device_is_reported(self):
        for tool, arguments in (("plexa-stats", ["-q", HAND_TRACE, "-N", "/dev/full"]),
                                ("plexa-sweep", ["--plexa", HERE / "sweep" / "fake_plexa",
                                                 "-n", "5", "-r", "0", "-q", "--summary",
                                                 "/dev/full"])):
            with self.subTest(tool=tool):
                result = run_tool(tool, *arguments, cwd=self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines()[-1],
                                 f"{tool}: /dev/full: cannot write: No space left on device")
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))


class Terminated(Scratch):
    def test_sigterm_cleans_up_as_an_interrupt_does(self):
        # plexa-stats reads from a pipe that stays open, so it is stopped in the middle of
        # writing its events file.
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                process = subprocess.Popen(
                    [str(TOOLS / "plexa-stats"), "-", "-e", "events.csv"], cwd=self.dir,
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                text = HAND_TRACE.read_bytes()
                process.stdin.write(text[:text.index(b"Simulation stopped")])
                process.stdin.flush()
                deadline = time.monotonic() + 30
                while len(self.entries()) < 2:
                    self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                    time.sleep(0.02)
                process.send_signal(number)
                stdout, stderr = process.communicate(timeout=30)
                self.assertEqual(process.returncode, 130, stderr)
                self.assertEqual(stderr.decode(), "plexa-stats: interrupted\n")
                self.assertEqual(self.entries(), ["t.txt"])


if __name__ == "__main__":
    unittest.main()
