# SPDX-License-Identifier: MIT
"""cli.run's handling of an interrupt or a termination: raised as KeyboardInterrupt (status
130), held back inside interrupts_held() until check_interrupt(), and the caller's own
handlers given back afterwards."""
import io
import os
import signal
import tempfile
import unittest
import unittest.mock
from contextlib import redirect_stderr
from pathlib import Path

from tool_support import TOOLS  # noqa: F401  (puts the tools' modules on sys.path)

from plexatools import cli, interrupts
from plexatools.output_files import output_file


class Interrupts(unittest.TestCase):
    def run_main(self, main):
        errors = io.StringIO()
        with redirect_stderr(errors):
            status = cli.run("tool", main, [])
        return status, errors.getvalue()

    def test_a_termination_is_an_interrupt(self):
        reached = []

        def main(argv):
            os.kill(os.getpid(), signal.SIGTERM)
            for _ in range(1000):  # the handler runs between two of these steps
                pass
            reached.append("after")
            return 0
        self.assertEqual(self.run_main(main), (cli.INTERRUPTED, "tool: interrupted\n"))
        self.assertEqual(reached, [])

    def test_a_signal_inside_the_hold_waits_for_the_check(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                reached = []

                def main(argv):
                    with interrupts.interrupts_held():
                        os.kill(os.getpid(), number)
                        for _ in range(1000):
                            pass
                        reached.append("inside the hold")
                    reached.append("after the hold")
                    interrupts.check_interrupt()
                    reached.append("after the check")
                    return 0
                self.assertEqual(self.run_main(main), (cli.INTERRUPTED, "tool: interrupted\n"))
                self.assertEqual(reached, ["inside the hold", "after the hold"])

    def test_an_interrupt_as_the_temporary_file_is_made_leaves_no_file(self):
        # The signal comes inside mkstemp, once the file exists and before its name is
        # returned: the moment at which the tool could not yet know what to remove.
        make = tempfile.mkstemp

        def interrupted_mkstemp(*arguments, **options):
            made = make(*arguments, **options)
            os.kill(os.getpid(), signal.SIGTERM)
            for _ in range(1000):
                pass
            return made

        with tempfile.TemporaryDirectory() as scratch:
            def main(argv):
                with output_file(os.path.join(scratch, "out.csv")) as stream:
                    stream.write("never\n")
                return 0
            with unittest.mock.patch("tempfile.mkstemp", interrupted_mkstemp):
                self.assertEqual(self.run_main(main), (cli.INTERRUPTED, "tool: interrupted\n"))
            self.assertEqual(list(Path(scratch).iterdir()), [])

    def test_the_callers_handlers_come_back(self):
        def mine(number, frame):
            pass
        before = signal.signal(signal.SIGTERM, mine)
        self.addCleanup(signal.signal, signal.SIGTERM, before)
        self.assertEqual(self.run_main(lambda argv: 0), (0, ""))
        self.assertIs(signal.getsignal(signal.SIGTERM), mine)
        self.assertIs(signal.getsignal(signal.SIGINT), signal.default_int_handler)


if __name__ == "__main__":
    unittest.main()
