# SPDX-License-Identifier: MIT
"""Charts as PNG files of a given size in pixels, drawn by matplotlib without a display."""
from .output_files import output_file

DEFAULT_SIZE = (1000, 600)
DPI = 100


class ChartsUnavailable(Exception):
    pass


def pyplot():
    """matplotlib's pyplot on the Agg backend, or ChartsUnavailable saying what to install."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError as error:
        raise ChartsUnavailable(
            f"charts need matplotlib ({error}); on Debian: apt-get install python3-matplotlib")
    return plt


def parse_size(text):
    """"WIDTHxHEIGHT" in pixels, each between 100 and 10000."""
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise ValueError(f"a size is WIDTHxHEIGHT in pixels, such as 1000x600, not {text!r}")
    if not (100 <= width <= 10000 and 100 <= height <= 10000):
        raise ValueError(f"a chart's width and height lie between 100 and 10000 pixels, not {text}")
    return width, height


def figure(size, rows=1):
    """A figure of size (width, height) in pixels with one axes, or a column of rows axes
    sharing their x axis."""
    plt = pyplot()
    width, height = size
    fig, axes = plt.subplots(rows, 1, sharex=True, squeeze=False,
                             figsize=(width / DPI, height / DPI), dpi=DPI)
    for each in axes[:, 0]:
        each.grid(True, color="#dddddd", linewidth=0.6)
        each.set_axisbelow(True)
    return (fig, axes[0, 0]) if rows == 1 else (fig, list(axes[:, 0]))


def save(fig, path):
    """Writes the figure to path at exactly its size (no tight bounding box), through a
    temporary file, so that a failed write leaves no half chart under the final name."""
    fig.tight_layout()
    try:
        with output_file(path, binary=True) as stream:
            fig.savefig(stream, format="png", dpi=DPI)
    finally:
        pyplot().close(fig)
