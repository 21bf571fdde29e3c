# SPDX-License-Identifier: MIT
"""The statistics of a traced plexa run, gathered event by event.

A node is idle, claimed (a message has taken it and is about to say how long it will
process), processing, or handing over (its message has been processed and the first message
of its work queue is about to begin). Every event must fit the node's state; one that does
not means the input is not a consistent plexa trace, and is reported with its line.

The statistics cover a window of the run, from W (0 unless a warm-up is asked for) to the
stop time S. A node's busy time is the time it spent processing within [W, S]: a
processing under way at W counts from W, one still under way at the stop up to S. Its
utilisation is busy time / (S - W). A processing counts as processed when it ends within
the window, and as started (with its wait) when it begins within it. A message's wait is the time from joining a work queue to the
beginning of its processing; the mean wait is over all messages whose processing began at
the node, those that found it idle counting 0. Messages still waiting at the stop are
counted apart (waiting_at_end), their waits being unfinished. The mean queue length is the
queue's length averaged over [W, S], and the longest queue the longest within it. The
charts always show the whole run, warm-up included.

Memory is flat in the length of the trace: a few numbers a node, and for the charts a fixed
number of time intervals (at most CHART_CELLS numbers for the queue lengths of all nodes).
It follows the nodes the trace shows, not the count its header claims: plexa starts a
message at every node in node order, so a node's first event comes after those of all lower
nodes, and the storage grows by one node as each appears. Nodes of the header that never
appear have every result 0.

Steps come at times of 0 or later, as plexa's do.
"""
from __future__ import annotations

import heapq
from array import array
from collections import deque
from typing import Iterable, NamedTuple, Optional

from .plexa_output import Header, TraceError
from .trace import CLAIM, ENQUEUE, PROCESS, PROCESSED, SEND, START, STOP, Event, too_big

IDLE, CLAIMED, PROCESSING, HANDING_OVER = range(4)
STATE_NAMES = ("idle", "claimed", "processing", "handing over")
# What an event that does not fit a node's state tried, in the compiled engine's order.
ATTEMPTS = ("takes it as idle", "begins a processing", "finds it busy", "ends a processing")

# The charts' resolution: the run is cut into INTERVALS intervals for messages processed,
# and into as many as CHART_CELLS allows (up to QUEUE_INTERVALS) for each node's queue.
INTERVALS = 500
QUEUE_INTERVALS = 250
CHART_CELLS = 4_000_000


# What is kept of each node: its results (processed, busy time, started and queued
# messages, their waits, its queue's length now, longest and integral over time) and its
# state (when its queue last changed, when its processing began and is to end).
NODE_NUMBERS = ("processed", "busy", "started", "queued", "wait_total", "wait_longest",
                "queue_length", "queue_longest", "queue_area", "queue_changed", "began", "until")


class NodeRow(NamedTuple):
    """A node's results, as node_row gives them."""
    processed: int
    busy: int
    started: int
    queued: int
    wait_total: int
    wait_longest: int
    queue_length: int
    queue_longest: int
    queue_area: int


_UNSEEN = NodeRow(0, 0, 0, 0, 0, 0, 0, 0, 0)

# The least storage added at once, in nodes, so that growing is rare.
GROWTH = 1024


def _numbers(size: int = 1) -> array[int]:
    return array("q", bytes(8 * size))


class RunStatistics:
    """Feed events() of a TraceReader to add() (or read()); then finish(); then read the
    results."""

    def __init__(self, header: Header, keep_series: bool = False, warmup: int = 0) -> None:
        nodes = header.nodes
        self.header = header
        self.nodes: int = nodes
        self.stop_time: int = header.stop_time
        self.span: int = max(header.stop_time, 0)
        if warmup and warmup >= header.stop_time:
            raise TraceError(f"the warm-up ({warmup}) must end before the run's stop time "
                             f"({header.stop_time})")
        self.warmup = warmup
        self.window: int = max(header.stop_time - warmup, 0)
        self.measuring = warmup <= 0
        self.total_processed = 0
        # Nodes 1 to known have had an event and have storage; index 0 is unused, as in plexa.
        self.known = 0
        self.state = bytearray(1)
        # One number a node of each of these, in arrays of 64-bit integers rather than lists
        # of Python objects, so that a million nodes take 8 MB each.
        self.processed: array[int] = _numbers()
        self.busy: array[int] = _numbers()
        self.started: array[int] = _numbers()
        self.queued: array[int] = _numbers()
        self.wait_total: array[int] = _numbers()
        self.wait_longest: array[int] = _numbers()
        self.queue_length: array[int] = _numbers()
        self.queue_longest: array[int] = _numbers()
        self.queue_area: array[int] = _numbers()
        self.queue_changed: array[int] = _numbers()
        self.began: array[int] = _numbers()
        self.until: array[int] = _numbers()
        # node -> the times its waiting messages joined the queue
        self.joined: dict[int, deque[int]] = {}
        self.event_counts: list[int] = [0] * 8
        self.sent = 0
        # Messages whose processing began after a wait in a work queue, within the window.
        self.waits_ended = 0
        self.arrived = 0
        self.last_time: Optional[int] = None
        self.keep_series = keep_series
        self.interval = self.intervals = self.queue_interval = self.queue_intervals = 1
        self.processed_series: array[int] = _numbers(0)
        self.queue_series: array[float] = array("d")
        if keep_series:
            self.interval = max(1, -(-self.span // INTERVALS))
            self.intervals = max(1, -(-self.span // self.interval)) if self.span else 1
            self.processed_series = _numbers(self.intervals)
            self.queue_intervals = max(1, min(QUEUE_INTERVALS, CHART_CELLS // max(nodes, 1)))
            self.queue_interval = max(1, -(-self.span // self.queue_intervals))
            self.queue_intervals = max(1, -(-self.span // self.queue_interval)) if self.span else 1
            # Per node, the integral of the queue length over each interval.
            self.queue_series = array("d", bytes(8 * self.queue_intervals))

    def node_numbers(self) -> tuple[array[int], ...]:
        """The per-node arrays, in NODE_NUMBERS' order."""
        return (self.processed, self.busy, self.started, self.queued, self.wait_total,
                self.wait_longest, self.queue_length, self.queue_longest, self.queue_area,
                self.queue_changed, self.began, self.until)

    def read(self, events: Iterable[Event]) -> None:
        """Adds every event of an iterator of TraceReader events."""
        add = self.add
        event: tuple[int, ...] = (0,)
        try:
            for event in events:
                add(*event)
        except OverflowError:
            # A sum that no 64-bit integer holds comes of numbers no trace has.
            raise too_big(event[0])

    def add(self, line: int, time: int, node: int, kind: int, destination: int,
            until: int) -> None:
        if kind == START or kind == STOP:
            self.event_counts[kind] += 1
            return
        if not 1 <= node <= self.known:
            self._first_event_at(node, line)
        if time < 0:
            raise negative_time(time, line)
        last = self.last_time
        if last is not None and time < last:
            raise time_back(last, time, line)
        self.last_time = time
        if not self.measuring and time >= self.warmup:
            self._open_window()
        self.event_counts[kind] += 1
        state = self.state[node]
        if kind == CLAIM:
            if state != IDLE:
                raise inconsistent(node, state, 0, line)
            self.state[node] = CLAIMED
        elif kind == PROCESS:
            if state == CLAIMED:
                if self.measuring:
                    self.started[node] += 1
            elif state != HANDING_OVER:
                raise inconsistent(node, state, 1, line)
            if until < time:
                raise ends_before(until, time, line)
            self.state[node] = PROCESSING
            self.began[node] = time
            self.until[node] = until
        elif kind == ENQUEUE:
            if state != PROCESSING:
                raise inconsistent(node, state, 2, line)
            self._queue_changes(node, time, 1)
            if self.measuring:
                self.queued[node] += 1
            waiting = self.joined.get(node)
            if waiting is None:
                waiting = self.joined[node] = deque()
            waiting.append(time)
        elif kind == PROCESSED:
            if state != PROCESSING:
                raise inconsistent(node, state, 3, line)
            if time != self.until[node]:
                raise not_its_end(node, self.until[node], time, line)
            self.total_processed += 1
            if self.measuring:
                self.processed[node] += 1
                self.busy[node] += time - max(self.began[node], self.warmup)
            if self.keep_series and time <= self.span:
                self.processed_series[min(time // self.interval, self.intervals - 1)] += 1
            if self.queue_length[node]:
                wait = time - self.joined[node].popleft()
                self._queue_changes(node, time, -1)
                if self.measuring:
                    self.started[node] += 1
                    self.waits_ended += 1
                    self.wait_total[node] += wait
                    if wait > self.wait_longest[node]:
                        self.wait_longest[node] = wait
                self.state[node] = HANDING_OVER
            else:
                self.state[node] = IDLE
        elif kind == SEND:
            if not 1 <= destination <= self.nodes:
                raise sent_outside(destination, self.nodes, line)
            if until != time + abs(node - destination):
                raise arrival(node, destination, time, until, line)
            self.sent += 1
        else:  # ARRIVE
            self.arrived += 1

    def _first_event_at(self, node: int, line: int) -> None:
        """A node without storage yet: it must be one of the run's, and the next to appear."""
        if not 1 <= node <= self.nodes:
            raise node_outside(node, self.nodes, line)
        if node != self.known + 1:
            raise node_order(node, self.known + 1, line)
        self.known = node
        if node < len(self.state):
            return
        # Grown in place: the events writer holds on to queue_length.
        more = min(max(len(self.state), GROWTH), self.nodes + 1 - len(self.state))
        self.state.extend(bytes(more))
        for numbers in self.node_numbers():
            numbers.frombytes(bytes(8 * more))
        if self.keep_series:
            self.queue_series.frombytes(bytes(8 * more * self.queue_intervals))

    def _queue_changes(self, node: int, time: int, step: int) -> None:
        length = self.queue_length[node]
        since = self.queue_changed[node]
        if length and time > since:
            self.queue_area[node] += length * max(0, time - max(since, self.warmup))
            if self.keep_series:
                self._spread(node, since, min(time, self.span), length)
        self.queue_changed[node] = time
        length += step
        self.queue_length[node] = length
        if length > self.queue_longest[node] and self.measuring:
            self.queue_longest[node] = length

    def _open_window(self) -> None:
        """The warm-up is over: from now on the events count, and the queues start at the
        lengths they have."""
        self.measuring = True
        self.queue_longest = array("q", self.queue_length)

    def _spread(self, node: int, start: int, end: int, length: int) -> None:
        """Adds length × the time of [start, end) to each of the node's intervals it covers."""
        width = self.queue_interval
        base = node * self.queue_intervals
        last = self.queue_intervals - 1
        series = self.queue_series
        while start < end:
            index = min(start // width, last)
            edge = end if index == last else min(end, (index + 1) * width)
            series[base + index] += length * (edge - start)
            start = edge

    def finish(self, count: Optional[int]) -> None:
        """Closes the run at the stop time, after checking plexa's own count."""
        total = self.total_processed
        if count != total:
            raise count_differs(count, total)
        span = self.span
        if not self.measuring:
            self._open_window()
        start = max(self.warmup, 0)
        try:
            for node in range(1, self.known + 1):
                state = self.state[node]
                if state in (CLAIMED, HANDING_OVER):
                    raise left_in(node, state)
                if state == PROCESSING:
                    self.busy[node] += max(0, min(self.until[node], span)
                                           - max(self.began[node], start))
                length = self.queue_length[node]
                since = self.queue_changed[node]
                if length and span > since:
                    self.queue_area[node] += length * max(0, span - max(since, start))
                    if self.keep_series:
                        self._spread(node, since, span, length)
        except OverflowError:
            raise too_big(0)

    # Results, by node and for the run.

    def node_row(self, node: int) -> NodeRow:
        """The results of any of the run's nodes, one without an event included."""
        if node > self.known:
            return _UNSEEN
        return NodeRow(self.processed[node], self.busy[node], self.started[node],
                       self.queued[node], self.wait_total[node], self.wait_longest[node],
                       self.queue_length[node], self.queue_longest[node], self.queue_area[node])

    def utilisation(self, node: int) -> Optional[float]:
        return self.node_row(node).busy / self.window if self.window else None

    def mean_queue(self, node: int) -> Optional[float]:
        return self.node_row(node).queue_area / self.window if self.window else None

    def mean_wait(self, node: int) -> Optional[float]:
        row = self.node_row(node)
        return row.wait_total / row.started if row.started else None

    def processing_at_end(self) -> int:
        return self.state[1:self.known + 1].count(PROCESSING)

    def waiting_at_end(self) -> int:
        return sum(self.queue_length)

    def candidates(self, count: int = 1) -> range:
        """The nodes that can come first in any order of the nodes by their results, where
        ties go to the lower node: every node with an event, and the lowest count of those
        without one (all of whose results are 0)."""
        return range(1, min(self.nodes, self.known + count) + 1)

    def busiest(self, count: int) -> list[int]:
        """The count nodes of the longest busy time, ties to the most messages processed,
        then to the lower node number."""
        busy, processed = self.column(self.busy, count), self.column(self.processed, count)
        # Compared as tuples in C: a summary of a million nodes costs no Python call a node.
        order = heapq.nsmallest(count, zip(map(int.__neg__, busy),
                                           map(int.__neg__, processed),
                                           range(1, len(busy) + 1)))
        return [node for _, _, node in order]

    def column(self, numbers: array[int], count: int = 1) -> array[int]:
        """The per-node numbers of the candidates(count), node 1 first: the nodes with an
        event, and as many nodes without one (all of whose numbers are 0) as count asks."""
        seen = numbers[1:self.known + 1]
        unseen = len(self.candidates(count)) - len(seen)
        return seen + array(numbers.typecode, bytes(8 * unseen)) if unseen > 0 else seen

    def lowest_node(self, numbers: array[int]) -> int:
        """The candidate with the least of the per-node numbers, ties to the lower node."""
        column = self.column(numbers)
        return column.index(min(column)) + 1

    def highest_node(self, numbers: array[int]) -> int:
        """The candidate with the most of the per-node numbers, ties to the lower node."""
        column = self.column(numbers)
        return column.index(max(column)) + 1

    def queue_series_of(self, node: int) -> list[float]:
        """The node's mean queue length in each chart interval."""
        if node > self.known:
            return [0.0] * self.queue_intervals
        base = node * self.queue_intervals
        width = self.queue_interval
        values = []
        for index in range(self.queue_intervals):
            start = index * width
            length = min(self.span, start + width) - start
            values.append(self.queue_series[base + index] / length if length > 0 else 0.0)
        return values


# The statistics' errors, worded here for both engines.

def negative_time(time: int, line: int) -> TraceError:
    return TraceError(f"not a plexa trace: a step at time {time}, before the run begins", line)


def time_back(last: int, time: int, line: int) -> TraceError:
    return TraceError(f"time goes back from {last} to {time}", line)


def inconsistent(node: int, state: int, attempt: int, line: int) -> TraceError:
    return TraceError(f"not a consistent plexa trace: a message {ATTEMPTS[attempt]} at node "
                      f"{node}, which is {STATE_NAMES[state]}", line)


def ends_before(until: int, time: int, line: int) -> TraceError:
    return TraceError(f"a processing ends at {until}, before it begins at {time}", line)


def not_its_end(node: int, until: int, time: int, line: int) -> TraceError:
    return TraceError(f"node {node}'s processing was to end at {until}, not {time}", line)


def sent_outside(destination: int, nodes: int, line: int) -> TraceError:
    return TraceError(f"a message is sent to node {destination}, which is not one of the "
                      f"run's {nodes} nodes", line)


def arrival(node: int, destination: int, time: int, until: int, line: int) -> TraceError:
    return TraceError(f"a message from node {node} to node {destination} would arrive at "
                      f"{time + abs(node - destination)}, not {until}", line)


def node_outside(node: int, nodes: int, line: int) -> TraceError:
    return TraceError(f"node {node} is not one of the run's {nodes} nodes", line)


def node_order(node: int, expected: int, line: int) -> TraceError:
    return TraceError(f"not a consistent plexa trace: node {node} has an event before node "
                      f"{expected} has any (plexa starts a message at every node in order)",
                      line)


def count_differs(count: Optional[int], total: int) -> TraceError:
    return TraceError(f"plexa's count is {count}, but the trace has {total} messages processed")


def left_in(node: int, state: int) -> TraceError:
    return TraceError(f"truncated: node {node} is {STATE_NAMES[state]} when the trace ends")
