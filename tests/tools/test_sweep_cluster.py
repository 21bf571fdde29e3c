# SPDX-License-Identifier: MIT
"""plexa-sweep beyond one machine: a dask.distributed scheduler and two workers on this
machine (--scheduler), command lines run by GNU parallel and read back (--commands,
--collect), and the options that do not go together. Each way must write what the local
sweep writes, row for row, but for the seconds column: a run's wall-clock time differs from
one run to the next, and runs a batch system ran have none (the column is empty)."""
from __future__ import annotations

import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Any, Dict, List, Optional, Sequence

from tool_support import HERE, TOOLS, plexa_binary, run_tool

FAKE = HERE / "sweep" / "fake_plexa"
# The stand-in's grid points that fail, each in its own way (see sweep/fake_plexa), and
# -n 8, which succeeds with its seed 0 finishing last.
FAILING_GRID = ["-n", "3,4,5,6,7,8", "--seeds", "4"]
OUT_OF_MEMORY = "exit status 20: Can't allocate space for the node work queues"
# Generous: the workers and the scheduler start Python and dask, slowly on a loaded machine.
START_SECONDS = 120


def distributed_present() -> bool:
    try:
        import distributed  # noqa: F401
    except ImportError:
        return False
    return True


def without_seconds(path: Path) -> List[List[str]]:
    """The runs CSV's rows less the seconds column, after checking the header."""
    with open(path, newline="") as stream:
        rows = list(csv.reader(stream))
    at = rows[0].index("seconds")
    return [row[:at] + row[at + 1:] for row in rows]


class Scratch(unittest.TestCase):
    def setUp(self) -> None:
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)

    def sweep(self, *arguments: Any,
              cwd: Optional[Path] = None) -> subprocess.CompletedProcess[bytes]:
        return run_tool("plexa-sweep", *arguments, cwd=cwd or self.dir)

    def assert_same_sweep(self, local: str, other: str,
                          local_result: subprocess.CompletedProcess[bytes],
                          other_result: subprocess.CompletedProcess[bytes]) -> None:
        """The runs CSV (less seconds), the summary CSV and the table of two sweeps whose
        files are named <local>.csv and <other>.csv, and their exit statuses, are equal."""
        self.assertEqual(other_result.returncode, local_result.returncode, other_result.stderr)
        self.assertEqual(without_seconds(self.dir / f"{other}-runs.csv"),
                         without_seconds(self.dir / f"{local}-runs.csv"))
        self.assertEqual((self.dir / f"{other}-summary.csv").read_bytes(),
                         (self.dir / f"{local}-summary.csv").read_bytes())
        self.assertEqual(other_result.stdout, local_result.stdout)
        # What the plexa of the runs said of itself: asked on a worker for a cluster's
        # runs, and by --commands for the runs --collect reads.
        for name in ("runs", "summary"):
            said = [self.provenance(f"{which}-{name}.csv") for which in (local, other)]
            self.assertEqual(*[{key: record.get(key) for key in
                                ("plexa_version", "plexa_version_error", "seeds")}
                               for record in said])

    def provenance(self, name: str) -> Dict[str, object]:
        record: Dict[str, object] = json.loads((self.dir / f"{name}.json").read_text())
        return record
        # The failures are told in the order the runs finish, which differs.
        self.assertEqual(sorted(other_result.stderr.splitlines()),
                         sorted(local_result.stderr.splitlines()))

    def files(self, name: str) -> List[str]:
        return ["--runs", f"{name}-runs.csv", "--summary", f"{name}-summary.csv"]


@unittest.skipUnless(distributed_present(), "dask.distributed is not installed")
class DaskCluster(Scratch):
    def setUp(self) -> None:
        super().setUp()
        self.processes: List[subprocess.Popen[bytes]] = []
        self.addCleanup(self.stop_cluster)
        # The plexa on the workers' own PATH, for sweeps that do not name one.
        workers_bin = self.dir / "workers-bin"
        workers_bin.mkdir()
        (workers_bin / "plexa").symlink_to(FAKE)
        self.pids = self.dir / "pids"
        self.pids.mkdir()
        scheduler_file = self.dir / "scheduler.json"
        self.start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                   "--no-dashboard", "--scheduler-file", scheduler_file)
        for worker in ("worker-1", "worker-2"):
            self.start("distributed.cli.dask_worker", "--scheduler-file", scheduler_file,
                       "--host", "127.0.0.1", "--nthreads", "2", "--no-dashboard",
                       "--local-directory", self.dir / worker,
                       env=dict(os.environ, PATH=f"{workers_bin}:{os.environ['PATH']}",
                                FAKE_PLEXA_PIDS=str(self.pids)))
        from distributed import Client
        deadline = time.monotonic() + START_SECONDS
        while not scheduler_file.is_file() or not scheduler_file.stat().st_size:
            self.assertLess(time.monotonic(), deadline, "the scheduler did not start")
            time.sleep(0.1)
        with Client(scheduler_file=str(scheduler_file), timeout=START_SECONDS) as client:
            client.wait_for_workers(2, timeout=START_SECONDS)
            self.address = client.scheduler.address

    def start(self, module: str, *arguments: Any,
              env: Optional[Dict[str, str]] = None) -> None:
        log = open(self.dir / f"{module.rsplit('.', 1)[-1]}-{len(self.processes)}.log", "wb")
        self.addCleanup(log.close)
        self.processes.append(subprocess.Popen(
            [sys.executable, "-m", module, *map(str, arguments)], stdin=subprocess.DEVNULL,
            stdout=log, stderr=subprocess.STDOUT, cwd=self.dir, env=env,
            start_new_session=True))

    def stop_cluster(self) -> None:
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)  # a worker's nanny and the worker
            except ProcessLookupError:
                pass
        for process in self.processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        # A stand-in the sweep left running on a worker (the lost scheduler's).
        for pid in self.pids.iterdir():
            try:
                os.kill(int(pid.name), signal.SIGKILL)
            except ProcessLookupError:
                pass

    def test_the_cluster_writes_what_the_local_sweep_writes(self) -> None:
        # Every way a run can fail, -n 9 timing out on the workers; and rounds of
        # --precision, which the cluster runs one after another as the local sweep does.
        for grid in (FAILING_GRID + ["-n", "3,4,5,6,7,8,9", "--timeout", "2"],
                     ["-n", "13,14", "--seeds", "3", "--precision", "0.05"]):
            with self.subTest(grid=grid):
                local = self.sweep("--plexa", FAKE, *grid, *self.files("local"))
                cluster = self.sweep("--plexa", FAKE, *grid, "--scheduler", self.address,
                                     "--batch", "3", *self.files("cluster"))
                self.assert_same_sweep("local", "cluster", local, cluster)
                self.assertEqual(self.provenance("cluster-runs.csv")["plexa"], str(FAKE))
                if "--timeout" in grid:
                    self.assertIn(["9", "1000000", "1000", "3", "", "", "timed out after 2 s"],
                                  without_seconds(self.dir / "cluster-runs.csv"))

    def test_responses_on_the_cluster_equal_the_local_ones(self) -> None:
        # The workers read each trace as it comes, as the local sweep's readers do.
        plexa = plexa_binary()
        if plexa is None:
            self.skipTest("no plexa built (PLEXA_BIN)")
        grid = ["-n", "3,4", "-s", "300", "-p", "7", "--seeds", "3", "--responses",
                "--warmup", "20"]
        local = self.sweep("--plexa", plexa, *grid, *self.files("local"))
        cluster = self.sweep("--plexa", plexa, *grid, "--scheduler", self.address,
                             *self.files("cluster"))
        self.assert_same_sweep("local", "cluster", local, cluster)
        self.assertEqual(self.provenance("cluster-runs.csv")["warmup"], 20)

    def test_without_plexa_the_workers_run_the_one_on_their_path(self) -> None:
        result = self.sweep("-n", "5", "-r", "0,1", "--scheduler", self.address,
                            "--runs", "runs.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        # The stand-in's table: -n 5 counts 10 and 12 for the seeds 0 and 1.
        self.assertEqual(without_seconds(self.dir / "runs.csv")[1:], [
            ["5", "1000000", "1000", "0", "10", "0", ""],
            ["5", "1000000", "1000", "1", "12", "0", ""]])

    def test_a_worker_that_dies_on_a_batch_fails_its_runs(self) -> None:
        # A plexa that kills the worker running it: the scheduler tries the batch on other
        # workers (a worker's nanny starts it again), then gives it up.
        killer = self.dir / "killer"
        killer.write_text("#!/bin/sh\nkill -9 $PPID\n")
        killer.chmod(0o755)
        result = self.sweep("--plexa", killer, "-n", "5", "-r", "0,1", "--batch", "1",
                            "--scheduler", self.address)
        self.assertEqual(result.returncode, 1, result.stderr)
        rows = without_seconds(self.dir / "runs.csv")[1:]
        self.assertEqual([row[:6] for row in rows], [["5", "1000000", "1000", str(seed), "", ""]
                                                     for seed in (0, 1)])
        for row in rows:
            self.assertRegex(row[6], r"\Athe cluster could not run it: KilledWorker: "
                                     r"Attempted to run task run_batch-\S+ on \d+ different "
                                     r"workers, but all those workers died while running it\Z")

    def test_a_lost_scheduler_keeps_the_runs_gathered(self) -> None:
        # -n 9 never ends, so the sweep is still waiting when the scheduler goes; the -n 5
        # runs before it in grid order are in the file by then.
        sweep = subprocess.Popen(
            [str(TOOLS / "plexa-sweep"), "--plexa", str(FAKE), "-n", "5,9", "-r", "0,1,2",
             "--batch", "1", "--timeout", "300", "--scheduler", self.address], cwd=self.dir,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + START_SECONDS
        runs = self.dir / "runs.csv"
        while not runs.is_file() or len(runs.read_text().splitlines()) < 4:
            self.assertLess(time.monotonic(), deadline, "the -n 5 runs did not arrive")
            time.sleep(0.1)
        self.processes[0].kill()
        _, stderr = sweep.communicate(timeout=START_SECONDS)
        self.assertEqual(sweep.returncode, 1)
        self.assertRegex(stderr.decode(), r"\Aplexa-sweep: --scheduler tcp://127\.0\.0\.1:\d+: "
                                          r"lost the scheduler after 3 runs; those finished "
                                          r"are kept in the runs CSV\n\Z")
        self.assertEqual(without_seconds(runs)[1:], [
            ["5", "1000000", "1000", str(seed), str(count), "0", ""]
            for seed, count in ((0, 10), (1, 12), (2, 14))])


class Commands(Scratch):
    def commands_and_outputs(self, plexa: Path, runner: Sequence[str]) -> None:
        """Writes the commands of FAILING_GRID, has `runner` run them, and collects them."""
        made = self.sweep("--plexa", plexa, *FAILING_GRID, "--commands", "commands.sh",
                          "--outputs", "outputs")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stdout, b"24 commands in commands.sh, writing their outputs to "
                                      b"outputs/\n")
        with open(self.dir / "commands.sh", "rb") as commands:
            subprocess.run(runner, stdin=commands, cwd=self.dir, capture_output=True,
                           env=dict(os.environ, HOME=str(self.dir)), timeout=600, check=True)

    @unittest.skipUnless(shutil.which("parallel"), "GNU parallel is not installed")
    def test_commands_run_by_parallel_and_collected_equal_the_local_sweep(self) -> None:
        # A plexa whose path the shell must be given quoted.
        spaced = self.dir / "a plexa's place"
        spaced.mkdir()
        (spaced / "plexa").symlink_to(FAKE)
        self.commands_and_outputs(spaced / "plexa", ["parallel", "--jobs", "2"])
        collected = self.sweep(*FAILING_GRID, "--collect", "outputs", *self.files("collected"))
        local = self.sweep("--plexa", FAKE, *FAILING_GRID, *self.files("local"))
        self.assert_same_sweep("local", "collected", local, collected)
        self.assertEqual(self.provenance("collected-runs.csv")["plexa"], str(spaced / "plexa"))
        with open(self.dir / "collected-runs.csv", newline="") as stream:
            self.assertTrue(all(row[-1] == "" for row in list(csv.reader(stream))[1:]))

    def test_missing_and_damaged_outputs_are_failed_runs(self) -> None:
        self.commands_and_outputs(FAKE, ["sh"])
        outputs = self.dir / "outputs"
        for suffix in (".out", ".err", ".status"):
            (outputs / f"n8-s1000000-p1000-r0{suffix}").unlink()  # never run
        (outputs / "n8-s1000000-p1000-r1.status").unlink()  # cut short by a time limit
        (outputs / "n8-s1000000-p1000-r2.out").write_bytes(b"\x00\x17garbage\r\n")
        (outputs / "n8-s1000000-p1000-r3.status").write_text("finished\n")
        # Ended by SIGKILL after its header: the shell records 128 + 9.
        (outputs / "n5-s1000000-p1000-r0.status").write_text("137\n")
        # A count cut off after the header, as a full disk would leave it.
        out = outputs / "n5-s1000000-p1000-r1.out"
        out.write_bytes(out.read_bytes().split(b"Messages")[0])
        result = self.sweep(*FAILING_GRID, "--collect", "outputs", "--summary", "summary.csv")
        self.assertEqual(result.returncode, 1)
        rows = {tuple(row[:4]): row[4:] for row in without_seconds(self.dir / "runs.csv")[1:]}
        base = os.path.join("outputs", "n8-s1000000-p1000-r")
        self.assertEqual([rows[("8", "1000000", "1000", str(seed))] for seed in range(4)], [
            ["", "", f"not run: no file {base}0.status"],
            ["", "", f"did not finish: no file {base}1.status"],
            ["", "0", "not plexa's output: expected \"Plexa entered\", found "
                      "'\\x00\\x17garbage'"],
            ["", "", f"{base}3.status: not an exit status: 'finished\\n'"]])
        self.assertEqual(rows[("5", "1000000", "1000", "0")], ["", "", "killed by SIGKILL"])
        self.assertEqual(rows[("5", "1000000", "1000", "1")],
                         ["", "0", "no \"Messages processed\" line"])
        self.assertEqual(rows[("5", "1000000", "1000", "2")], ["14", "0", ""])
        self.assertEqual(rows[("5", "1000000", "1000", "3")], ["", "20", OUT_OF_MEMORY])
        # -n 5 keeps seed 2 alone (14); -n 8 has no successful run left.
        with open(self.dir / "summary.csv", newline="") as stream:
            summary = {row[0]: row[3:] for row in csv.reader(stream)}
        self.assertEqual(summary["5"], ["4", "3", "14.000", "", "", "", "", "14", "14", "0.95"])
        self.assertEqual(summary["8"], ["4", "4"] + [""] * 7 + ["0.95"])

    def test_collect_names_a_directory_that_is_none(self) -> None:
        result = self.sweep("-n", "5", "--collect", "nowhere")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"plexa-sweep: --collect nowhere: no such directory\n")


class Refused(Scratch):
    def test_options_that_do_not_go_together(self) -> None:
        cases = [
            (["--scheduler", "tcp://127.0.0.1:1", "--commands", "c"], "--scheduler and "
             "--commands are different ways"),
            (["--commands", "c", "--collect", "d"], "--commands and --collect"),
            (["--scheduler", "tcp://127.0.0.1:1", "--collect", "d"], "--scheduler and "
             "--collect"),
            (["--batch", "4"], "--batch is the size of --scheduler's batches"),
            (["--scheduler", "tcp://127.0.0.1:1", "--batch", "0"], "--batch 0"),
            (["--outputs", "d"], "--outputs names where the runs of --commands write"),
            (["--scheduler", "tcp://127.0.0.1:1", "-j", "2"], "-j: with --scheduler"),
            (["--scheduler", "tcp://127.0.0.1:1", "--plexa", "bin/plexa"],
             "--plexa bin/plexa: with --scheduler, give the absolute path"),
            (["--commands", "c", "--precision", "0.1"], "--precision adds seeds"),
            (["--collect", "d", "--timeout", "5"], "--timeout: with --collect"),
            (["--collect", "d", "--plexa", "/bin/true"], "--plexa: --collect runs nothing"),
            (["--commands", "c", "--summary", "s.csv"], "--summary: --commands runs nothing"),
            (["--commands", "c", "--runs", "r.csv"], "--runs: --commands runs nothing"),
            # A file of the sweep in the place of the runs' outputs or of commands.json.
            (["--commands", "runs"], "--commands runs: it would take the place of the runs'"),
            (["--commands", "o/n5-s1000000-p1000-r0.out", "--outputs", "o", "-r", "0"],
             "--commands o/n5-s1000000-p1000-r0.out: it would"),
            (["--collect", "d", "--runs", "d/commands.json"], "--runs d/commands.json: it"),
            (["--collect", "d", "-r", "1", "--summary", "d/n5-s1000000-p1000-r1.status"],
             "--summary d/n5-s1000000-p1000-r1.status: it would take the place"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                result = self.sweep("-n", "5", *argv)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(list(self.dir.iterdir()), [])

    def test_scheduler_without_dask(self) -> None:
        # A dask.distributed that cannot be imported, in front of Debian's.
        shadow = self.dir / "shadow" / "distributed"
        shadow.mkdir(parents=True)
        (shadow / "__init__.py").write_text("raise ImportError('not here')\n")
        result = subprocess.run(
            [str(TOOLS / "plexa-sweep"), "-n", "5", "--scheduler", "tcp://127.0.0.1:1"],
            capture_output=True, cwd=self.dir, env=dict(os.environ, PYTHONPATH=str(shadow.parent)),
            timeout=600)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"plexa-sweep: --scheduler needs dask.distributed, "
                                        b"which is not installed (Debian: apt-get install "
                                        b"python3-distributed)\n")
        self.assertFalse((self.dir / "runs.csv").exists())


if __name__ == "__main__":
    unittest.main()
