# SPDX-License-Identifier: MIT
"""What the tools' tests share: where the tools and plexa are, running a tool as a user
does, and reading a PNG file closely enough to say it is a whole, valid image."""
import os
import struct
import subprocess
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
TOOLS = Path(os.environ.get("PLEXA_TOOLS_DIR", HERE.parent.parent / "tools" / "plexa"))
TRACES = HERE / "traces"
sys.path.insert(0, str(TOOLS))


def plexa_binary():
    """The plexa built by the tree (CTest says where), or None when the test runs alone."""
    path = os.environ.get("PLEXA_BIN")
    return path if path and os.access(path, os.X_OK) else None


def run_tool(name, *arguments, stdin=None, cwd=None):
    """Runs tools/plexa/<name> through its own #! line, as a user starts it."""
    return subprocess.run([str(TOOLS / name), *map(str, arguments)], input=stdin,
                          capture_output=True, cwd=cwd, timeout=600)


def matplotlib_present():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def png_size(path):
    """(width, height) of a PNG file after checking its signature, that every chunk's CRC
    holds, that IHDR comes first and IEND last, and that the image data inflates to the
    size IHDR implies. Raises ValueError on the first fault."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    position, chunks, image = 8, [], b""
    while position < len(data):
        if position + 12 > len(data):
            raise ValueError("a chunk runs past the end")
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        (crc,) = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) != crc:
            raise ValueError(f"chunk {kind!r} is damaged")
        chunks.append(kind)
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            image += body
        position += 12 + length
    if not chunks or chunks[0] != b"IHDR" or chunks[-1] != b"IEND":
        raise ValueError(f"chunks out of order: {chunks}")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    row = 1 + (width * channels * depth + 7) // 8
    if len(zlib.decompress(image)) != row * height:
        raise ValueError("the image data does not fill the image")
    return width, height


def png_text(path):
    """The tEXt chunks of a PNG file as {keyword: text}."""
    data = Path(path).read_bytes()
    position, found = 8, {}
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == b"tEXt":
            keyword, _, text = data[position + 8:position + 8 + length].partition(b"\0")
            found[keyword.decode("latin-1")] = text.decode("latin-1")
        position += 12 + length
    return found
