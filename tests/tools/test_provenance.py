# SPDX-License-Identifier: MIT
"""The JSON file beside each CSV the tools write: what made it, as it was run."""
import csv
import datetime
import json
import os
import shlex
import subprocess
import tempfile
import unittest
from pathlib import Path

from tool_support import HERE, TOOLS, TRACES, run_tool

FAKE = HERE / "sweep" / "fake_plexa"
HAND_TRACE = TRACES / "busy_queue_self_send.txt"
VERSION = (TOOLS.parents[1] / "VERSION").read_text(encoding="utf-8").splitlines()[0]
KEYS = {"tool", "tool_version", "command", "plexa", "plexa_version", "seeds", "confidence",
        "warmup", "created", "file", "contents"}
# The stand-in answers --version as plexa does, with the console's line end.
TALKING_PLEXA = f"""#!/bin/sh
if [ "$1" = --version ]; then printf 'plexa (test) 9.9.9\\r\\n\\r'; exit 0; fi
exec {shlex.quote(str(FAKE))} "$@"
"""


class Provenance(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        self.plexa = self.dir / "plexa"
        self.plexa.write_text(TALKING_PLEXA)
        self.plexa.chmod(0o755)

    def run_in_dir(self, tool, *arguments):
        result = run_tool(tool, *arguments, cwd=self.dir)
        command = shlex.join([str(TOOLS / tool), *map(str, arguments)])
        return result, command

    def sidecar(self, name):
        return json.loads((self.dir / f"{name}.json").read_text(encoding="utf-8"))

    def check_common(self, record, tool, command, name, contents):
        self.assertEqual(set(record) - {"plexa_version_error", "warmup_method", "trace",
                                        "run"}, KEYS)
        self.assertEqual((record["tool"], record["tool_version"], record["command"],
                          record["file"], record["contents"]),
                         (tool, f"{tool} (wordrt) {VERSION}", command, name, contents))
        made = datetime.datetime.fromisoformat(record["created"])
        now = datetime.datetime.now(datetime.timezone.utc)
        self.assertLess(abs((now - made).total_seconds()), 300)

    def test_sweep_files_say_what_made_them(self):
        result, command = self.run_in_dir(
            "plexa-sweep", "--plexa", self.plexa, "-n", "10,11", "-r", "0,1,2,3",
            "--confidence", "0.9", "--summary", "summary.csv", "--paired", "--quiet")
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, contents in (("runs.csv", "runs"), ("summary.csv", "summary"),
                               ("paired.csv", "paired")):
            with self.subTest(file=name):
                record = self.sidecar(name)
                self.check_common(record, "plexa-sweep", command, name, contents)
                self.assertEqual((record["plexa"], record["plexa_version"], record["seeds"],
                                  record["confidence"], record["warmup"]),
                                 (str(self.plexa), "plexa (test) 9.9.9", [0, 1, 2, 3], 0.9, 0))
        with open(self.dir / "summary.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        self.assertEqual([row["confidence"] for row in rows], ["0.9", "0.9"])

    def test_seeds_added_by_precision_are_recorded(self):
        # -n 13 counts 90 and 110 by turns, mean 100: over 4 seeds the 95% half-width is
        # t(0.975; 3) 11.55 / 2 = 18.4, above 10%; over 8, t(0.975; 7) 10.69 / sqrt(8) = 8.94.
        result, _ = self.run_in_dir("plexa-sweep", "--plexa", self.plexa, "-n", "13",
                                    "--seeds", "4", "--precision", "0.1", "--quiet")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.sidecar("runs.csv")["seeds"], list(range(8)))

    def test_standard_output_has_no_sidecar(self):
        cases = [("plexa-sweep", ["--plexa", self.plexa, "-n", "10", "-r", "0,1", "--runs", "-",
                                  "--summary", "s.csv"], ["s.csv", "s.csv.json"]),
                 ("plexa-stats", [HAND_TRACE, "-e", "-", "-N", "n.csv"], ["n.csv", "n.csv.json"])]
        for tool, arguments, files in cases:
            with self.subTest(tool=tool):
                result, _ = self.run_in_dir(tool, *arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(files + ["plexa"]))
                for name in files:
                    os.remove(self.dir / name)

    def test_a_plexa_that_cannot_say_its_version_is_recorded_as_such(self):
        # The table plexa has no count for -n 500 -r 0, so its --version exits with 3.
        result, _ = self.run_in_dir("plexa-sweep", "--plexa", FAKE, "-n", "10", "-r", "0,1")
        self.assertEqual(result.returncode, 0, result.stderr)
        record = self.sidecar("runs.csv")
        self.assertEqual((record["plexa"], record["plexa_version"],
                          record["plexa_version_error"]),
                         (str(FAKE), None, "plexa --version exited with status 3"))

    def test_stats_records_the_trace_and_only_a_plexa_it_is_told(self):
        # The hand trace's header: 3 nodes, stop time 20, processing up to 20, seed 0.
        run = {"nodes": 3, "stop_time": 20, "max_processing_time": 20, "seed": 0}
        cases = [
            ([], None, None, None, 0, None),
            (["--plexa", self.plexa, "--batch-means", "2", "-w", "4"], str(self.plexa),
             "plexa (test) 9.9.9", 0.95, 4, "given"),
        ]
        for extra, plexa, version, confidence, warmup, method in cases:
            with self.subTest(extra=extra):
                result, command = self.run_in_dir("plexa-stats", HAND_TRACE, "-q", "-N",
                                                  "nodes.csv", "-e", "events.csv", *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name, contents in (("nodes.csv", "nodes"), ("events.csv", "events")):
                    record = self.sidecar(name)
                    self.check_common(record, "plexa-stats", command, name, contents)
                    self.assertEqual(
                        (record["plexa"], record["plexa_version"], record["confidence"],
                         record["warmup"], record.get("warmup_method"), record["seeds"],
                         record["trace"], record["run"]),
                        (plexa, version, confidence, warmup, method, [0], str(HAND_TRACE),
                         run))

    def test_a_sidecar_that_cannot_be_written_is_refused_before_reading(self):
        (self.dir / "nodes.csv.json").mkdir()
        result, _ = self.run_in_dir("plexa-stats", HAND_TRACE, "-N", "nodes.csv")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "plexa-stats: nodes.csv.json: cannot write: it is a directory\n")
        self.assertEqual(result.stdout, b"")
        self.assertFalse((self.dir / "nodes.csv").exists())
        result, _ = self.run_in_dir("plexa-sweep", "--plexa", self.plexa, "-n", "10",
                                    "--runs", "r.csv", "--summary", "r.csv.json")
        self.assertEqual(result.returncode, 2)
        self.assertIn("none of them another's .json", result.stderr.decode())
        self.assertFalse((self.dir / "r.csv").exists())

    def test_plexa_stats_finds_its_plexa_as_plexa_sweep_does(self):
        result, _ = self.run_in_dir("plexa-stats", HAND_TRACE, "--plexa", self.dir / "none")
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, f"plexa-stats: --plexa {self.dir / 'none'}: not an executable "
                             f"file\n"))
        # A bare name is looked up on PATH, and recorded as the file found.
        result = subprocess.run([str(TOOLS / "plexa-stats"), str(HAND_TRACE), "-q", "-N",
                                 "n.csv", "--plexa", "plexa"], capture_output=True,
                                cwd=self.dir, timeout=60,
                                env=dict(os.environ, PATH=f"{self.dir}:{os.environ['PATH']}"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.sidecar("n.csv")["plexa"], str(self.plexa))


if __name__ == "__main__":
    unittest.main()
