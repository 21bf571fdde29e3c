# SPDX-License-Identifier: MIT
"""Which plexa a sweep runs (given, beside plexa-sweep, the source tree's build, PATH), and
that a timeout or an interrupt ends the whole of a run, a wrapper's children included."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from tool_support import HERE, TOOLS

FAKE = HERE / "sweep" / "fake_plexa"
# -n 5 -r 0 is 10 messages for the stand-in; this one, standing for another program,
# counts 99 for every run, each newline written as the console's CR LF CR.
OTHER = "#!/bin/sh\nprintf '%s'\n" % (
    "\nPlexa entered\n\nNetwork nodes:       5\nStop time:           1000000\n"
    "Max processing time: 1000\nRandom number seed:  0\n\nMessages processed: 99\n"
).replace("\n", "\\r\\n\\r")
# A wrapper that does not exec: plexa runs as its child.
WRAPPER = f"""#!/bin/sh
"{FAKE}" "$@"
"""


def executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)
    return path


def copy_of_the_tools(bin_dir):
    """plexa-sweep and its modules copied into bin_dir, as they lie in tools/plexa."""
    bin_dir.mkdir(parents=True, exist_ok=True)
    shutil.copy2(TOOLS / "plexa-sweep", bin_dir)
    shutil.copytree(TOOLS / "plexatools", bin_dir / "plexatools",
                    ignore=shutil.ignore_patterns("__pycache__"))
    return bin_dir / "plexa-sweep"


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


class Scratch(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        self.other = executable(self.dir / "path" / "plexa", OTHER)

    def sweep(self, tool, *arguments, path=None):
        return subprocess.run([str(tool), "-n", "5", "-r", "0", "--runs", "-", "-q",
                               *map(str, arguments)], cwd=self.dir, capture_output=True,
                              env=dict(os.environ, PATH=str(path or self.other.parent)),
                              timeout=60)

    def count_of(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode().splitlines()[1].split(",")[4]


class FindingPlexa(Scratch):
    def test_the_plexa_each_layout_and_option_runs(self):
        installed = copy_of_the_tools(self.dir / "installed" / "bin")
        tree = self.dir / "tree"
        (tree / "CMakeLists.txt").parent.mkdir()
        (tree / "CMakeLists.txt").write_text("")
        in_tree = copy_of_the_tools(tree / "tools" / "plexa")
        (tree / "build" / "bin").mkdir(parents=True)
        (tree / "build" / "bin" / "plexa").symlink_to(FAKE)
        (self.dir / "plexa").symlink_to(FAKE)
        cases = [("installed, on PATH", installed, [], "99"),
                 ("a path relative to the directory it is run in", installed,
                  ["--plexa", "./plexa"], "10"),
                 ("a bare name, looked up on PATH", installed, ["--plexa", "plexa"], "99"),
                 ("the tree's build before PATH", in_tree, [], "10"),
                 ("--plexa before the tree's build", in_tree, ["--plexa", self.other], "99")]
        for name, tool, arguments, count in cases:
            with self.subTest(name):
                self.assertEqual(self.count_of(self.sweep(tool, *arguments)), count)

    def test_no_plexa_to_run_is_said_and_runs_nothing(self):
        installed = copy_of_the_tools(self.dir / "installed" / "bin")
        tree = self.dir / "tree"
        tree.mkdir()
        (tree / "CMakeLists.txt").write_text("")
        in_tree = copy_of_the_tools(tree / "tools" / "plexa")
        empty = self.dir / "empty"
        empty.mkdir()
        cases = [(installed, [], empty, "cannot find plexa: it is neither beside plexa-sweep "
                                        "nor on PATH; name it with --plexa PATH"),
                 (installed, ["--plexa", empty / "plexa"], empty, "not an executable file"),
                 (installed, ["--plexa", "plexa"], empty, "no executable plexa on PATH"),
                 (in_tree, [], None, "build has no"),
                 (in_tree, [], None, "(run make)")]
        for tool, arguments, path, message in cases:
            with self.subTest(tool=str(tool), arguments=arguments):
                result = self.sweep(tool, *arguments, path=path)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message, result.stderr.decode())


def running_nines(pids):
    """The stand-ins of -n 9 under way, by the files they left in pids."""
    found = []
    for pid in pids.iterdir():
        try:
            arguments = Path(f"/proc/{pid.name}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if b"-n" in arguments and arguments[arguments.index(b"-n") + 1:][:1] == [b"9"]:
            found.append(int(pid.name))
    return found


class EndingRuns(Scratch):
    """-n 9 never ends; the stand-in records its process id in FAKE_PLEXA_PIDS."""

    def start(self, *arguments):
        pids = self.dir / "pids"
        pids.mkdir()
        process = subprocess.Popen(
            [str(TOOLS / "plexa-sweep"), "--plexa", str(executable(self.dir / "wrapper",
                                                                    WRAPPER)),
             "-n", "9", "-r", "0,1", "--runs", "-", "-q", *arguments], cwd=self.dir,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=dict(os.environ, FAKE_PLEXA_PIDS=str(pids)),
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.addCleanup(process.kill)
        deadline = time.monotonic() + 30
        # Both runs of -n 9 (the stand-in also leaves a file when asked its --version).
        while len(running_nines(pids)) < 2:
            self.assertLess(time.monotonic(), deadline, "the runs did not start")
            time.sleep(0.05)
        return process, [int(pid.name) for pid in pids.iterdir()]

    def assert_ended(self, pids):
        deadline = time.monotonic() + 10
        while any(alive(pid) for pid in pids):
            self.assertLess(time.monotonic(), deadline, "a run's plexa is still alive")
            time.sleep(0.05)

    def test_a_timeout_ends_a_wrappers_plexa(self):
        process, pids = self.start("--timeout", "1")
        stdout, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 1, stderr)
        self.assertEqual(stdout.decode().count("timed out after 1 s"), 2, stdout)
        self.assert_ended(pids)

    def test_an_interrupt_or_a_termination_ends_a_wrappers_plexa(self):
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                process, pids = self.start()
                process.send_signal(number)
                stdout, stderr = process.communicate(timeout=30)
                self.assertEqual(process.returncode, 130, stderr)
                self.assertEqual(stderr.decode(), "plexa-sweep: interrupted\n")
                self.assert_ended(pids)
                shutil.rmtree(self.dir / "pids")


if __name__ == "__main__":
    unittest.main()
