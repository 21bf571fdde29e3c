# SPDX-License-Identifier: MIT
"""Output files written whole or not at all, and checked before any input is read.

A file is written into a temporary file of its own, made exclusively beside the final name
(so that neither a user's file nor a planted link of some fixed name is ever opened), and
renamed over the final name only when complete. Nothing but that temporary file is ever
removed.
"""
from __future__ import annotations

import contextlib
import os
import stat
import sys
import tempfile
from typing import Any, Iterable, Iterator, Optional

from .interrupts import check_interrupt, interrupts_held


class OutputError(Exception):
    """An output that cannot or must not be written, named as the user gave it."""


def _current_umask() -> int:
    # Read once, at import, before any thread of the tools exists: os.umask can only be read
    # by setting it.
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


_UMASK = _current_umask()
NEW_FILE_MODE = 0o666 & ~_UMASK


def _directory_of(path: str) -> str:
    return os.path.dirname(path) or "."


def check_output(path: str, inputs: Iterable[Optional[os.stat_result]] = (),
                 what: str = "cannot write") -> None:
    """Raises OutputError unless path ("-" aside) can be written as a new or replaced file:
    it is no directory, its directory exists and is writable, and it is none of the files
    in inputs (os.stat results of what is being read), compared as files, not names."""
    if path == "-":
        return
    try:
        status = os.stat(path)
    except FileNotFoundError:
        status = None
    except OSError as error:
        raise OutputError(f"{path}: {what}: {error.strerror or error}")
    if status is not None:
        if stat.S_ISDIR(status.st_mode):
            raise OutputError(f"{path}: {what}: it is a directory")
        for source in inputs:
            if source is not None and (status.st_dev, status.st_ino) == (source.st_dev,
                                                                          source.st_ino):
                raise OutputError(f"{path}: {what}: it is the input being read")
    directory = _directory_of(path)
    if not os.path.isdir(directory):
        raise OutputError(f"{path}: {what}: no directory {directory}")
    if not os.access(directory, os.W_OK | os.X_OK):
        raise OutputError(f"{path}: {what}: the directory {directory} is not writable")


def check_directory(path: str, what: str = "cannot write the charts") -> None:
    """Raises OutputError unless path is a writable directory or can be made as one."""
    place = os.path.abspath(path)
    while not os.path.exists(place):
        parent = os.path.dirname(place)
        if parent == place:
            break
        place = parent
    if not os.path.isdir(place):
        raise OutputError(f"{path}: {what}: {place} is not a directory")
    if not os.access(place, os.W_OK | os.X_OK):
        raise OutputError(f"{path}: {what}: {place} is not writable")


def same_outputs(paths: Iterable[Optional[str]]) -> Optional[str]:
    """The first name in paths that names the same file as an earlier one, or None."""
    seen = set()
    for path in paths:
        if not path or path == "-":
            continue
        key = os.path.join(os.path.realpath(_directory_of(path)), os.path.basename(path))
        if key in seen:
            return path
        seen.add(key)
    return None


def is_special(path: str) -> bool:
    """Whether path names something that exists and is no regular file or directory: a
    FIFO, a terminal, /dev/null, /dev/stdout. Such an output is written into, as a shell's
    redirection would, never replaced by a file of the same name."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return False
    return not (stat.S_ISREG(mode) or stat.S_ISDIR(mode))


@contextlib.contextmanager
def output_file(path: str, binary: bool = False, newline: str = "") -> Iterator[Any]:
    """A stream to write path through, "-" being standard output; a regular file gets the
    content only when the block ends without an exception, and a FIFO or a device is written
    as it comes."""
    # A text or a binary stream as binary says: the callers know which they asked for.
    stream: Any
    temporary: Optional[str]
    if path == "-":
        stream = sys.stdout.buffer if binary else sys.stdout
        yield stream
        stream.flush()
        return
    if is_special(path):
        try:
            stream = (open(path, "wb") if binary
                      else open(path, "w", newline=newline, encoding="utf-8"))
        except OSError as error:
            raise OutputError(f"{path}: cannot write: {error.strerror or error}")
        try:
            yield stream
            try:
                stream.close()  # where a full device says so
            except OSError as error:
                raise OutputError(f"{path}: cannot write: {error.strerror or error}")
        finally:
            with contextlib.suppress(OSError):
                stream.close()
        return
    directory = _directory_of(path)
    # An interrupt inside mkstemp, after it made the file and before its name is known here,
    # would leave the file behind: it is raised once the cleanup below can remove it.
    with interrupts_held():
        try:
            descriptor, temporary = tempfile.mkstemp(
                dir=directory, prefix=f".{os.path.basename(path)}.", suffix=".tmp")
        except OSError as error:
            raise OutputError(f"{path}: cannot write: {error.strerror or error}")
    try:
        check_interrupt()
        if binary:
            stream = os.fdopen(descriptor, "wb")
        else:
            stream = os.fdopen(descriptor, "w", newline=newline, encoding="utf-8")
        with stream:
            yield stream
            # mkstemp makes the file private; the final file gets a new file's mode.
            os.fchmod(stream.fileno(), NEW_FILE_MODE)
        try:
            os.replace(temporary, path)
        except OSError as error:
            raise OutputError(f"{path}: cannot write: {error.strerror or error}")
        temporary = None
    finally:
        if temporary is not None:
            with contextlib.suppress(OSError):
                os.remove(temporary)
