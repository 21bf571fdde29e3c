# SPDX-License-Identifier: MIT
"""plexa-stats' view of one long run's steady state: the warm-up that MSER-5 chooses from
the messages processed in each interval, and the throughput after the warm-up with its
batch-means confidence interval."""
from __future__ import annotations

from dataclasses import dataclass
from typing import BinaryIO

from .cli import ToolError
from .node_statistics import INTERVALS
from .reading import processed_counts
from .trace import PROCESSED, TraceReader
from .warmup import MSER_BATCH, MSER_BATCHES_KEPT, batch_means, mser5

# Above this lag-1 correlation the batch means are not close enough to independent for
# their interval to be trusted.
LAG1_WARNING = 0.3
CONFIDENCE = 0.95
LABEL = 22


@dataclass(frozen=True)
class WarmupChoice:
    """The cut MSER-5 chose over `intervals` intervals of `interval` time units: `time`,
    or 0 with the reason MSER-5 could not choose in `refusal`; `counts` is the series it
    was chosen from, for the warm-up chart."""
    time: int
    intervals: int
    interval: int
    refusal: str | None
    counts: tuple[int, ...] = ()


def choose_warmup(stream: BinaryIO) -> WarmupChoice:
    """MSER-5's warm-up for the trace in a binary stream, read once to its end.

    The series is the messages processed in each interval [i * w, (i + 1) * w) of the
    messages chart (w = the stop time / INTERVALS, rounded up); a last interval cut short
    by the stop is left out, as its count would read as a fall in throughput."""
    reader = TraceReader(stream)
    span = max(reader.header.stop_time, 0)
    width = max(1, -(-span // INTERVALS))
    whole = span // width
    counts = processed_counts(reader, stream, width, whole)
    needed = 2 * MSER_BATCHES_KEPT * MSER_BATCH
    if whole < needed:
        return WarmupChoice(0, whole, width,
                            f"it needs {needed} intervals ({2 * MSER_BATCHES_KEPT} batches of "
                            f"{MSER_BATCH}) and the run has {whole} of {time_units(width)}",
                            tuple(counts))
    cut = mser5(counts)
    if cut.too_short:
        return WarmupChoice(0, whole, width,
                            f"its statistic is least past the middle of the {cut.batches} "
                            f"batches of {MSER_BATCH} intervals, so the transient may last "
                            f"most of the run; make the run longer", tuple(counts))
    return WarmupChoice(cut.intervals * width, whole, width, None, tuple(counts))


def warmup_lines(choice: WarmupChoice) -> list[str]:
    label = "Warm-up".ljust(LABEL)
    if choice.refusal:
        return [f"{label}none: the run is too short for MSER-5 to choose a warm-up: "
                f"{choice.refusal}"]
    return [f"{label}{choice.time} time units, chosen by MSER-5 over {choice.intervals} "
            f"intervals of {time_units(choice.interval)}"]


def time_units(count: int) -> str:
    return f"{count} time unit{'' if count == 1 else 's'}"


class ThroughputBatches:
    """The messages processed in each of k batches of equal length that end at the stop
    time and begin at the warm-up or, so that they are equal, up to k - 1 time units after
    it. Feed it the trace's events with add()."""

    def __init__(self, k: int, warmup: int, stop_time: int) -> None:
        window = stop_time - warmup
        if window < k:
            raise ToolError(f"--batch-means {k}: the {window} time units after the warm-up "
                            f"cannot make {k} batches of at least one time unit")
        self.k = k
        self.length = window // k
        self.stop = stop_time
        self.first = stop_time - k * self.length
        self.counts = [0] * k

    def add(self, line: int, time: int, node: int, kind: int, destination: int,
            until: int) -> None:
        # A message processed at the stop time itself belongs to the last batch.
        if kind == PROCESSED and self.first <= time <= self.stop:
            self.counts[min((time - self.first) // self.length, self.k - 1)] += 1

    def lines(self) -> list[str]:
        estimate = batch_means(self.counts, self.k, CONFIDENCE)
        length = self.length
        level = f"{CONFIDENCE * 100:g}%"
        lines = [
            f"{'Steady throughput'.ljust(LABEL)}{estimate.mean / length:.4f} messages a time "
            f"unit, {level} interval {estimate.low / length:.4f} to "
            f"{estimate.high / length:.4f} (± {estimate.half_width / length:.4f})",
            f"{''.ljust(LABEL)}by batch means: {self.k} batches of {length} time units from "
            f"{self.first} to {self.stop}",
        ]
        lag1 = estimate.lag1_correlation
        label = "Lag-1 correlation".ljust(LABEL)
        if lag1 is None:
            lines.append(f"{label}none: the batches processed equal numbers of messages")
        else:
            lines.append(f"{label}{lag1:.3f} between successive batch means")
            if lag1 > LAG1_WARNING:
                lines.append(f"{''.ljust(LABEL)}warning: above {LAG1_WARNING}, so batches may "
                             f"be too short: take fewer")
        return lines
