#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The word-level gdb commands on a program stopped with coroutines in every state
# (tests/programs/gdb_word_commands.cpp), run by gdb in batch mode. gdb loads the
# commands from the program itself, as it would for a user's program, so the test covers
# the section that carries them too.
#
#   test_word_commands.py PROGRAM GDB [EMULATOR]
#
# Ends with status 77 (skipped) and the reason when gdb is missing or the program runs
# only under an emulator.
import re
import subprocess
import sys
import unittest

SKIPPED = 77
PROGRAM, GDB = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
EMULATOR = sys.argv[3] if len(sys.argv) > 3 else ""

# Each command's output follows a marker line, so that each test reads its own.
COMMANDS = [
    "word coroutines",
    "word frame",
    "word frame $word($word_frame())",
    "word string $word($word_frame() + 3)",
    "word vector $word($word_frame() + 4) 5",
    "word vector $word($word_frame() + 4) 10",
    "word backtrace",
    "word backtrace rt_globals[200]",
    "word backtrace rt_globals[201]",
    "word backtrace rt_globals[202]",
    "word backtrace rt_globals[204]",
    "word frame rt_globals[200] + 23",
    "word string 0",
    "word backtrace rt_globals[200] + 1",
    "bt",
    "frame function running_body",
    "word frame",
    "word backtrace",
]


def run_gdb():
    arguments = [GDB, "-nx", "-batch", "-iex", "add-auto-load-safe-path " + PROGRAM,
                 "-ex", "break halt", "-ex", "run"]
    for i, command in enumerate(COMMANDS):
        arguments += ["-ex", "echo @@ %d\\n" % i, "-ex", command]
    arguments += ["-ex", "kill", PROGRAM]
    # gdb's errors go to standard error, in their place among the commands' output.
    done = subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=120)
    outputs = [None] * len(COMMANDS)
    parts = re.split(r"^@@ (\d+)\n", done.stdout, flags=re.M)
    for i in range(1, len(parts) - 1, 2):
        outputs[int(parts[i])] = parts[i + 1]
    return outputs, done.stdout


class StoppedProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out, cls.everything = run_gdb()
        cls.table = {}
        for line in (cls.out[COMMANDS.index("word coroutines")] or "").splitlines()[1:]:
            m = re.match(r"([ *])(\d+)\s+(.+?)\s{2,}(-?\d+)\s+(\d+)\s+(\S+)$", line)
            if m:
                cls.table[m.group(6)] = {"running": m.group(1) == "*", "co": int(m.group(2)),
                                         "state": m.group(3), "parent": int(m.group(4)), "size": int(m.group(5))}

    def output(self, command, nth=0):
        """The output of the nth run of command."""
        i = [i for i, c in enumerate(COMMANDS) if c == command][nth]
        self.assertIsNotNone(self.out[i], "no output for %r; gdb said:\n%s" % (command, self.everything))
        return self.out[i]

    def test_every_coroutine_with_its_state_parent_size_and_body(self):
        self.output("word coroutines")
        t = self.table
        self.assertEqual(set(t), {"running_body", "caller_body", "idle_body", "deep_body", "rootstart"})
        expected = {
            "running_body": ("running", t["caller_body"]["co"], 400),
            "caller_body": ("active, waiting for its callee", t["rootstart"]["co"], 300),
            "idle_body": ("suspended, no body running", 0, 100),
            "deep_body": ("suspended", 0, 200),
            "rootstart": ("active, waiting for its callee", -1, 10000),
        }
        for body, (state, parent, size) in expected.items():
            with self.subTest(body=body):
                self.assertEqual((t[body]["state"], t[body]["parent"], t[body]["size"]), (state, parent, size))
        self.assertEqual([b for b in t if t[b]["running"]], ["running_body"])
        # Newest first, the root last.
        order = [m.group(1) for m in re.finditer(r"(\S+)\n", self.output("word coroutines"))][1:]
        self.assertEqual(order, ["running_body", "caller_body", "idle_body", "deep_body", "rootstart"])

    def test_the_running_frame_names_procedure_arguments_and_caller(self):
        out = self.output("word frame")
        m = re.search(r"frame (\d+): halt, 5 words, called from frame (\d+)\n"
                      r"  arguments: message = (\d+), numbers = (\d+)\n  locals: \(none\)\n"
                      r"  in coroutine (\d+)", out)
        self.assertIsNotNone(m, out)
        frame, caller, numbers = int(m.group(1)), int(m.group(2)), int(m.group(4))
        self.assertEqual(int(m.group(5)), self.table["running_body"]["co"])
        # The vector lies in the caller's frame, words 6 to 10; its frame is 11 words.
        self.assertEqual(numbers, caller + 6)
        self.assertEqual(frame, caller + 11)

    def test_an_outer_frame_shows_its_locals_up_to_its_size(self):
        out = self.output("word frame $word($word_frame())")
        self.assertRegex(out, r"frame \d+: running_body, 11 words, called from frame (\d+)\n"
                              r"  arguments: v = 6\n"
                              r"  locals: F!4 = 6, F!5 = 0, F!6 = 10, F!7 = 20, F!8 = 30, F!9 = 40, F!10 = 50\n")
        caller = int(re.search(r"called from frame (\d+)", out).group(1))
        self.assertEqual(caller, self.table["running_body"]["co"])

    def test_the_selected_host_frame_chooses_the_frame_not_the_chain(self):
        # gdb selects a host frame of running_body's code (a call inlined there), out from halt.
        self.assertNotIn("halt (P=", self.output("frame function running_body"))
        self.assertRegex(self.output("word frame", 1), r"^frame \d+: running_body, 11 words")
        self.assertRegex(self.output("word backtrace", 1), r"\n#0   frame \d+  halt ")

    def test_a_suspended_coroutines_frame_shows_its_locals(self):
        self.assertRegex(self.output("word frame rt_globals[200] + 23"),
                         r"frame \d+: descend, 6 words, called from frame \d+\n"
                         r"  arguments: depth = 1, tag = 77\n  locals: F!5 = 100\n")

    def test_packed_string_and_vector_at_word_addresses(self):
        self.assertRegex(self.output("word string $word($word_frame() + 3)"), r'^\d+: length 11 "halted here"\n')
        self.assertRegex(self.output("word vector $word($word_frame() + 4) 5"), r"^(\d+)!0: 10 20 30 40 50\n$")
        # Eight words a line, each headed by its index: the five, then the rest of the frame.
        lines = self.output("word vector $word($word_frame() + 4) 10").splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^\d+!0: 10 20 30 40 50( -?\d+){3}$")
        self.assertRegex(lines[1], r"^\d+!8: -?\d+ -?\d+$")

    def test_call_chains_of_running_active_and_suspended_coroutines(self):
        chains = {
            "word backtrace": ("running", ["halt \\(message = \\d+, numbers = \\d+\\)", "running_body \\(v = 6\\)"]),
            "word backtrace rt_globals[200]": ("suspended", [
                "descend \\(depth = 0, tag = 77\\)", "descend \\(depth = 1, tag = 77\\)",
                "descend \\(depth = 2, tag = 77\\)", "descend \\(depth = 3, tag = 77\\)",
                "deep_body \\(depth = 3\\)"]),
            "word backtrace rt_globals[202]": ("active, waiting for its callee", ["caller_body \\(v = 5\\)"]),
            "word backtrace rt_globals[204]": ("active, waiting for its callee",
                                               ["progstart \\(\\)", "rootstart \\(size = 10000\\)"]),
        }
        for command, (state, procedures) in chains.items():
            with self.subTest(command=command):
                out = self.output(command)
                lines = out.splitlines()
                self.assertRegex(lines[0], r"^coroutine \d+ \(%s\), body " % re.escape(state))
                self.assertEqual(len(lines) - 1, len(procedures), out)
                frames = []
                for i, (line, procedure) in enumerate(zip(lines[1:], procedures)):
                    m = re.match(r"#%-3d frame (\d+)  %s$" % (i, procedure), line)
                    self.assertIsNotNone(m, line)
                    frames.append(int(m.group(1)))
                # Each caller's frame lies below its callee's.
                self.assertEqual(frames, sorted(frames, reverse=True))

    def test_a_coroutine_between_calls_has_no_frames(self):
        self.assertRegex(self.output("word backtrace rt_globals[201]"),
                         r"\(suspended, no body running\), body idle_body\n"
                         r"no frames: waiting in its main loop for the next call\n")

    def test_what_is_not_a_string_or_a_coroutine_is_refused(self):
        self.assertIn("word address 0 is the null address", self.output("word string 0"))
        self.assertRegex(self.output("word backtrace rt_globals[200] + 1"),
                         r"^\d+ is not a coroutine \(not in the chain from cochain\)\n")

    def test_the_host_backtrace_ends_where_the_coroutine_started(self):
        frames = [line for line in self.output("bt").splitlines() if line.startswith("#")]
        self.assertIn("coroutine_start", frames[-1], "\n".join(frames))


if __name__ == "__main__":
    if EMULATOR:
        print("skipped: the program runs under %s, which gdb does not drive here" % EMULATOR)
        sys.exit(SKIPPED)
    if not GDB or GDB.endswith("-NOTFOUND"):
        print("skipped: gdb was not found (apt-get install gdb)")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1], verbosity=2)
