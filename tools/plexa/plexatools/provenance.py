# SPDX-License-Identifier: MIT
"""What made a file the tools write: the plexa and its version, the tool and its version,
the command line, the seeds, the confidence level and the warm-up. Gathered once an
invocation, written as a JSON sidecar FILE.json beside each CSV file and as the caption and
PNG text of each chart."""
from __future__ import annotations

import datetime
import json
import shlex
import subprocess
import sys
from typing import Any, Iterable, Sequence

from .cli import ToolError, version
from .output_files import check_output, is_special, output_file

SUFFIX = ".json"
# plexa answers --version at once; one that takes longer is not the plexa it seems to be.
VERSION_TIMEOUT = 5.0


def sidecar(path: str) -> str | None:
    """The sidecar's name for an output path; None for standard output, a FIFO or a device
    (/dev/null.json is no place for one), which have none."""
    return None if not path or path == "-" or is_special(path) else path + SUFFIX


def plexa_version(plexa: str) -> tuple[str | None, str | None]:
    """(the line `plexa --version` writes, None), or (None, why it could not say)."""
    try:
        done = subprocess.run([plexa, "--version"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=VERSION_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, f"plexa --version did not answer in {VERSION_TIMEOUT:g} s"
    except OSError as error:
        return None, f"plexa --version could not run: {error.strerror or error}"
    # plexa ends its lines with the console's CR LF CR.
    text = " ".join(line.strip() for line in done.stdout.decode("utf-8", "replace")
                    .replace("\r", "\n").split("\n") if line.strip())
    if done.returncode != 0:
        return None, f"plexa --version exited with status {done.returncode}"
    if not text:
        return None, "plexa --version wrote nothing"
    return text, None


class Provenance:
    """The facts of one invocation. The tool fills in what it learns as it goes (the warm-up
    MSER-5 chose, the seeds a --precision sweep added) before the files are written."""

    def __init__(self, tool: str, plexa: str | None, seeds: Iterable[int],
                 confidence: float | None, warmup: int | None,
                 argv: Sequence[str] | None = None, **facts: Any) -> None:
        self.tool = tool
        try:
            self.tool_version: str | None = version(tool)
        except ToolError:
            self.tool_version = None
        self.command = shlex.join(sys.argv if argv is None else argv)
        self.plexa = plexa
        self.plexa_version, self.plexa_version_error = (
            plexa_version(plexa) if plexa else (None, None))
        self.seeds = sorted(set(seeds))
        self.confidence = confidence
        self.warmup = warmup
        self.warmup_method: str | None = None
        self.created = datetime.datetime.now(datetime.timezone.utc).isoformat(
            timespec="seconds")
        self.facts = facts

    def as_dict(self) -> dict[str, Any]:
        record: dict[str, Any] = {
            "tool": self.tool, "tool_version": self.tool_version, "command": self.command,
            "plexa": self.plexa, "plexa_version": self.plexa_version,
            "seeds": self.seeds, "confidence": self.confidence, "warmup": self.warmup,
            "created": self.created}
        if self.plexa_version_error:
            record["plexa_version_error"] = self.plexa_version_error
        if self.warmup_method:
            record["warmup_method"] = self.warmup_method
        record.update(self.facts)
        return record

    def check(self, paths: Iterable[str | None], inputs: Sequence[Any] = ()) -> None:
        """check_output for the sidecar of each path, before anything is run or read."""
        for path in paths:
            name = sidecar(path or "")
            if name:
                check_output(name, inputs=inputs)

    def write(self, path: str | None, **more: Any) -> None:
        """Writes the sidecar of the CSV at path (nothing for "-" or None); `more` adds keys
        for that file alone."""
        name = sidecar(path or "")
        if name is None:
            return
        self.write_record(name, file=path, **more)

    def write_record(self, name: str, **more: Any) -> None:
        """Writes the record, with the keys of `more`, as the JSON file `name`."""
        record = self.as_dict()
        record.update(more)
        with output_file(name) as stream:
            json.dump(record, stream, indent=2)
            stream.write("\n")

    def seeds_text(self) -> str:
        seeds = self.seeds
        if not seeds:
            return "no seeds"
        if len(seeds) == 1:
            return f"seed {seeds[0]}"
        if seeds == list(range(seeds[0], seeds[0] + len(seeds))):
            return f"seeds {seeds[0]} to {seeds[-1]}"
        if len(seeds) <= 6:
            return "seeds " + ", ".join(map(str, seeds))
        return f"{len(seeds)} seeds from {seeds[0]} to {seeds[-1]}"

    def warmup_text(self) -> str:
        if not self.warmup:
            return "warm-up none"
        method = f" ({self.warmup_method})" if self.warmup_method else ""
        return f"warm-up {self.warmup} time units{method}"

    def caption(self) -> list[str]:
        """The chart's caption: what made it, in two lines."""
        if self.plexa is None:
            plexa = "plexa not named"
        else:
            plexa = f"plexa {self.plexa} ({self.plexa_version or 'version unknown'})"
        level = ("no intervals" if self.confidence is None
                 else f"confidence {self.confidence * 100:.10g}%")
        return [f"{self.tool_version or self.tool + ' (version unknown)'}; {plexa}; "
                f"{self.seeds_text()}; {level}; {self.warmup_text()}; made {self.created}",
                f"command: {self.command}"]

    def png_metadata(self) -> dict[str, str]:
        """PNG text chunks: the standard keys, and the whole record as JSON in Comment."""
        chunks = {"Software": self.tool_version or self.tool, "Description": self.command,
                  "Comment": json.dumps(self.as_dict())}
        if self.plexa:
            chunks["Source"] = f"{self.plexa} ({self.plexa_version or 'version unknown'})"
        return chunks
