# SPDX-License-Identifier: MIT
"""Interrupts and terminations as the tools take them: KeyboardInterrupt in the main thread,
held back where raising it would leave a lock taken or a file behind."""
from __future__ import annotations

import contextlib
from types import FrameType
from typing import Iterator, Optional

# While above 0, an interrupt or a termination is held back until check_interrupt().
_holding = 0
_held = False


def interrupted(number: int, frame: Optional[FrameType]) -> None:
    """The handler cli.run installs for SIGINT and SIGTERM."""
    global _held
    if _holding:
        _held = True
        return
    raise KeyboardInterrupt


@contextlib.contextmanager
def interrupts_held() -> Iterator[None]:
    """Holds back an interrupt or a termination (when cli.run handles them) while the main
    thread may hold locks that other threads need: an exception raised in the middle of
    concurrent.futures.wait can leave a future's lock taken, and the worker that would
    finish it then waits for ever. check_interrupt() raises it at a point that holds none."""
    global _holding
    _holding += 1
    try:
        yield
    finally:
        _holding -= 1


def check_interrupt() -> None:
    """Raises the interrupt held back by interrupts_held(), if one came."""
    global _held
    if _held:
        _held = False
        raise KeyboardInterrupt
