# SPDX-License-Identifier: MIT
"""--version of both tools: the project's version, read from the source tree or from
beside the installed modules, and answered before anything else is looked at."""
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from tool_support import TOOLS, run_tool

TOOL_NAMES = ("plexa-stats", "plexa-sweep")
TREE_VERSION = (TOOLS.parents[1] / "VERSION").read_text(encoding="utf-8").splitlines()[0]


def installed_copy(root, version):
    """The tools laid out as an install lays them out under root: the commands made from
    tools/plexa/installed-command.in as cmake/install.cmake makes them, the modules in
    lib/python3/dist-packages, with `version` in the VERSION file beside them (none when
    version is None)."""
    (root / "bin").mkdir()
    template = (TOOLS / "installed-command.in").read_text(encoding="utf-8")
    for name in TOOL_NAMES:
        command = root / "bin" / name
        command.write_text(template.replace("@WORDRT_COMMAND@", name)
                           .replace("@WORDRT_COMMAND_MODULE@", name.split("-")[1])
                           .replace("@WORDRT_BIN_TO_PYTHON@", "../lib/python3/dist-packages"),
                           encoding="utf-8")
        command.chmod(0o755)
    modules = root / "lib" / "python3" / "dist-packages" / "plexatools"
    shutil.copytree(TOOLS / "plexatools", modules,
                    ignore=shutil.ignore_patterns("__pycache__", "VERSION"))
    if version is not None:
        (modules / "VERSION").write_text(f"{version}\n", encoding="utf-8")
    return root / "bin"


def run_installed(path, *arguments):
    return subprocess.run([str(path), *arguments], capture_output=True, timeout=60)


class Version(unittest.TestCase):
    def test_each_tool_answers_with_the_trees_version_and_runs_nothing(self):
        for name in TOOL_NAMES:
            # A missing trace or plexa would be an error in a run: --version comes first.
            for arguments in (["--version"], ["--version", "no such trace"],
                              ["--plexa", "/no/such/plexa", "--version"] if name == "plexa-sweep"
                              else ["-k", "3", "--version"]):
                with self.subTest(tool=name, arguments=arguments), tempfile.TemporaryDirectory() as scratch:
                    result = run_tool(name, *arguments, cwd=scratch)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout.decode(), f"{name} (wordrt) {TREE_VERSION}\n")
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(list(Path(scratch).iterdir()), [])

    def test_an_installed_tool_reads_the_version_beside_its_modules(self):
        with tempfile.TemporaryDirectory() as scratch:
            bin_dir = installed_copy(Path(scratch), "7.8.9")
            for name in TOOL_NAMES:
                result = run_installed(bin_dir / name, "--version")
                self.assertEqual((result.returncode, result.stdout.decode()), (0, f"{name} (wordrt) 7.8.9\n"))

    def test_without_a_version_file_only_version_fails(self):
        with tempfile.TemporaryDirectory() as scratch:
            bin_dir = installed_copy(Path(scratch), None)
            for name in TOOL_NAMES:
                with self.subTest(tool=name):
                    result = run_installed(bin_dir / name, "--version")
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"{name}: no VERSION file", result.stderr.decode())
                    self.assertEqual(run_installed(bin_dir / name, "--help").returncode, 0)


if __name__ == "__main__":
    unittest.main()
