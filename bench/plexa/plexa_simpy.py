#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""plexa's network model in SimPy (Debian's python3-simpy, the SimPy 2 interface).

Each message is a SimPy Process; it holds for its processing time and its journey, and
waits passivated in a node's work queue. SimPy's own event list breaks ties between equal
times first come first served, while plexa's heap has no second key: equal times leave it
in the order its sift steps give. So that the count can be checked against plexa's, the
simulation below keeps SimPy's processes and commands but files the holds in a heap with
the same steps, and runs reactivations at the current instant (the hand-over of a node)
before the next event, as plexa's nested transfer does.

    plexa_simpy.py [-n nodes] [-s stop] [-p maxproc] [-r seed] [-t]
"""
import collections
import sys

from SimPy.Simulation import Process, Simulation, hold, passivate


class Generator:
    """Additive lagged Fibonacci, lags 24 and 55 over 28-bit values."""

    def __init__(self, seed):
        a, b = (seed + 0x02345678) & 0xFFFFFFFF, 0x05362781
        self.state = []
        for _ in range(55):
            t = (a + b) & 0x0FFFFFFF
            a, b = b, t
            self.state.append(t)
        self.pos, self.lag = 0, 31

    def draw(self, n):
        s = self.state
        t = (s[self.pos] + s[self.lag]) & 0x0FFFFFFF
        s[self.pos] = t
        self.pos = 0 if self.pos == 54 else self.pos + 1
        self.lag = 0 if self.lag == 54 else self.lag + 1
        return t % n


class PlexaOrder(Simulation):
    """A SimPy simulation whose event list is plexa's heap of event notices."""

    def initialize(self):
        Simulation.initialize(self)
        self.heap = [None]
        self.now_queue = collections.deque()

    def _post(self, what, at, prior=False):
        what._nextTime = at
        notice = [at, 0, what, False]
        what._rec = notice
        if prior:
            self.now_queue.append(notice)
            return
        heap = self.heap
        heap.append(None)
        i = len(heap) - 1
        while i > 1 and heap[i >> 1][0] > at:
            heap[i] = heap[i >> 1]
            i >>= 1
        heap[i] = notice

    def _take(self):
        heap = self.heap
        if len(heap) == 1:
            return None
        top, last = heap[1], heap.pop()
        count = len(heap) - 1
        if count == 0:
            return top
        i = 1
        while True:  # the hole goes down to a leaf along the earlier child
            j = 2 * i
            if j > count:
                break
            if j < count and heap[j + 1][0] < heap[j][0]:
                j += 1
            heap[i] = heap[j]
            i = j
        t = last[0]
        while i > 1 and heap[i >> 1][0] > t:
            heap[i] = heap[i >> 1]
            i >>= 1
        heap[i] = last
        return top

    def _advance(self, notice):
        proc = notice[2]
        proc._rec = None
        self._t = notice[0]
        try:
            command = next(proc._nextpoint)
            self._dispatch[command[0]]((command, proc))
        except StopIteration:
            self._terminate(proc)

    def run_until_after(self, stop):
        """Handles every event up to the first one later than stop."""
        while True:
            if self.now_queue:
                self._advance(self.now_queue.popleft())
                continue
            notice = self._take()
            if notice is None or notice[0] > stop:
                return
            if not notice[3]:
                self._advance(notice)


class Network:
    def __init__(self, nodes, stop, maxproc, seed, trace):
        self.sim = PlexaOrder()
        self.nodes, self.stop, self.maxproc, self.trace = nodes, stop, maxproc, trace
        self.random = Generator(seed)
        self.queues = [None] * (nodes + 1)  # None idle, else the list of waiting messages
        self.count = 0
        self.out = []

    def line(self, text, node=None):
        if node is None:
            self.out.append("%8d: %s\r\n\r" % (self.sim.now(), text))
        else:
            self.out.append("%8d: node %4d: %s\r\n\r" % (self.sim.now(), node, text))
        if len(self.out) > 4096:
            self.flush()

    def flush(self):
        sys.stdout.write("".join(self.out))
        self.out = []


class Deadline(Process):
    def run(self, net):
        yield hold, self, net.stop
        if net.trace:
            net.line("Stop time reached")


class Message(Process):
    def run(self, net, node):
        sim, trace, draw = net.sim, net.trace, net.random.draw
        self.handed_by = None
        while True:
            # Claim the node; a busy one keeps the message waiting until it is handed over.
            waiting = net.queues[node]
            if waiting is None:
                net.queues[node] = []
                if trace:
                    net.line("node not busy", node)
            else:
                if trace:
                    net.line("busy so appending message to end of work queue", node)
                waiting.append(self)
                yield passivate, self
            proc = draw(net.maxproc)
            dest = draw(net.nodes) + 1
            dist = abs(node - dest)
            if trace:
                net.line("processing message until %d" % (sim.now() + proc), node)
            # The message that handed the node over goes on once this one sleeps.
            if self.handed_by is not None:
                sim.reactivate(self.handed_by, prior=True)
                self.handed_by = None
            yield hold, self, proc
            net.count += 1
            if trace:
                net.line("message processed", node)
            waiting = net.queues[node]
            if waiting:
                woken = waiting.pop(0)
                woken.handed_by = self
                sim.reactivate(woken, prior=True)
                yield passivate, self
            else:
                net.queues[node] = None
            if trace:
                net.line("sending message to node %d to arrive at %d" % (dest, sim.now() + dist), node)
            yield hold, self, dist
            node = dest
            if trace:
                net.line("message reached this node", node)


def main(argv):
    values = {"-n": 500, "-s": 1000000, "-p": 1000, "-r": 0}
    trace = False
    args = iter(argv)
    for a in args:
        if a == "-t":
            trace = True
        elif a in values:
            values[a] = int(next(args))
        else:
            sys.exit("usage: plexa_simpy.py [-n nodes] [-s stop] [-p maxproc] [-r seed] [-t]")
    nodes, stop, maxproc, seed = values["-n"], values["-s"], values["-p"], values["-r"]
    if nodes < 0 or maxproc < 1 or (nodes == 1 and maxproc == 1) or stop < 0:
        sys.exit("plexa_simpy.py: arguments outside the model's range")
    header = "\nPlexa entered\n\nNetwork nodes:       %d\nStop time:           %d\n" \
             "Max processing time: %d\nRandom number seed:  %d\n\n" % (nodes, stop, maxproc, seed)
    sys.stdout.write(header.replace("\n", "\r\n\r"))
    net = Network(nodes, stop, maxproc, seed, trace)
    if trace:
        net.line("Starting simulation")
    deadline = Deadline(name="deadline", sim=net.sim)
    net.sim.activate(deadline, deadline.run(net), prior=True)
    for i in range(1, nodes + 1):
        m = Message(name="message", sim=net.sim)
        net.sim.activate(m, m.run(net, i), prior=True)
    net.sim.run_until_after(stop)
    net.flush()
    tail = ("\nSimulation stopped\n\n" if trace else "") + "Messages processed: %d\n" % net.count
    sys.stdout.write(tail.replace("\n", "\r\n\r"))


if __name__ == "__main__":
    main(sys.argv[1:])
