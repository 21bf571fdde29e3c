# SPDX-License-Identifier: MIT
"""Charts as matplotlib Figures of a given size in pixels, made without pyplot and saved as
PNG files through Agg's canvas, so that neither a display nor the user's backend is touched
(the same Figures show in Jupyter)."""
from __future__ import annotations

import textwrap
from typing import Any, Sequence

from .output_files import output_file

DEFAULT_SIZE = (1000, 600)
DPI = 100
# The caption's font size in points and the height of one of its lines in pixels.
CAPTION_POINTS = 7.5
CAPTION_LINE_PIXELS = 11
GRID_COLOUR = "#dddddd"
WARMUP_COLOUR = "#dd8452"


class ChartsUnavailable(Exception):
    pass


def available() -> None:
    """Raises ChartsUnavailable, saying what to install, when the charts cannot be drawn."""
    try:
        import matplotlib.figure  # type: ignore[import]  # noqa: F401
        import matplotlib.backends.backend_agg  # type: ignore[import]  # noqa: F401
    except ImportError as error:
        raise ChartsUnavailable(
            f"charts need matplotlib ({error}); on Debian: apt-get install python3-matplotlib")


def parse_size(text: str) -> tuple[int, int]:
    """"WIDTHxHEIGHT" in pixels, each between 100 and 10000."""
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise ValueError(f"a size is WIDTHxHEIGHT in pixels, such as 1000x600, not {text!r}")
    if not (100 <= width <= 10000 and 100 <= height <= 10000):
        raise ValueError(f"a chart's width and height lie between 100 and 10000 pixels, not {text}")
    return width, height


def figure(size: tuple[int, int], rows: int | None = None) -> tuple[Any, Any]:
    """A Figure of size (width, height) in pixels with one Axes, or with `rows` a list of
    that many Axes in a column, sharing their x axis."""
    available()
    from matplotlib.figure import Figure
    width, height = size
    fig = Figure(figsize=(width / DPI, height / DPI), dpi=DPI)
    axes = fig.subplots(rows or 1, 1, sharex=True, squeeze=False)
    for each in axes[:, 0]:
        each.grid(True, color=GRID_COLOUR, linewidth=0.6)
        each.set_axisbelow(True)
    return (fig, axes[0, 0]) if rows is None else (fig, list(axes[:, 0]))


def wrap(lines: Sequence[str], width_pixels: float, points: float = 10) -> str:
    """The lines wrapped to a width in pixels, at about 0.85 times the font size in pixels a
    character (at 100 dpi a point is 1.39 pixels, and a character about 0.6 em)."""
    characters = max(20, int(width_pixels / (points * 0.85)))
    return "\n".join(textwrap.fill(line, characters) for line in lines if line)


def finish(fig: Any, caption: Sequence[str] = ()) -> Any:
    """Lays the figure out with the caption's lines in small type under the plot; returns
    the figure."""
    width = fig.get_figwidth() * DPI
    height = fig.get_figheight() * DPI
    text = wrap(caption, width, CAPTION_POINTS)
    bottom = 0.0
    if text:
        lines = text.count("\n") + 1
        bottom = min(0.4, (lines * CAPTION_LINE_PIXELS + 6) / height)
        fig.text(0.01, 0.005, text, ha="left", va="bottom", fontsize=CAPTION_POINTS,
                 color="#555555", gid="caption")
    fig.tight_layout(rect=(0, bottom, 1, 1))
    return fig


def caption_text(fig: Any) -> str:
    """The caption finish() put under the plot, "" when there is none."""
    return "\n".join(text.get_text() for text in fig.texts if text.get_gid() == "caption")


def mark_warmup(axes: Any, warmup: int, label: bool = True) -> None:
    """A dashed vertical line at the end of the warm-up, and the warm-up shaded."""
    if warmup and warmup > 0:
        axes.axvspan(0, warmup, color=WARMUP_COLOUR, alpha=0.12, linewidth=0)
        axes.axvline(warmup, color=WARMUP_COLOUR, linestyle="--", linewidth=1.2,
                     label=f"end of warm-up, time {warmup}" if label else None, gid="warmup")


def log_scales(axes: Any, log_x: bool = False, log_y: bool = False) -> None:
    if log_x:
        axes.set_xscale("log")
    if log_y:
        axes.set_yscale("log")


def log_y(axes: Any, values: Sequence[float]) -> bool:
    """Puts the y axis on a log scale around the positive values; False, and
    the axis left linear, when no value is positive and a log scale could show nothing."""
    positive = [value for value in values if value > 0]
    if not positive:
        return False
    axes.set_ylim(min(positive) / 1.25, max(positive) * 1.25)
    axes.set_yscale("log")
    return True


def save(fig: Any, path: str, metadata: dict[str, str] | None = None) -> None:
    """Writes the figure to path at exactly its size (no tight bounding box), with the PNG
    text chunks of metadata, through a temporary file, so that a failed write leaves no
    half chart under the final name."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    FigureCanvasAgg(fig)
    with output_file(path, binary=True) as stream:
        fig.savefig(stream, format="png", dpi=DPI, metadata=metadata or {})
