# SPDX-License-Identifier: MIT
"""The measure of frames_before_stack_check.py on small listings in objdump's form."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

import frames_before_stack_check as frames

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE / "frames_before_stack_check.py"
HEADER = HERE.parents[1] / "runtime" / "include" / "word" / "internal" / "stack_limits.h"


def listing(name: str, *instructions: str) -> str:
    body = "\n".join(f"  {4 * i:x}:\t{text}" for i, text in enumerate(instructions))
    return f"0000000000000000 <{name}>:\n{body}\n"


CHECK = "sub\tx3, sp, #0x100"

# (what, instructions, bytes before the check; None: a size known only at run time)
CASES = [
    ("a pre-indexed pair store", ["stp\tx29, x30, [sp, #-224]!", "mov\tx29, sp", CHECK], 224),
    ("a store and a subtraction", ["stp\tx29, x30, [sp, #-32]!", "sub\tsp, sp, #0xf0", CHECK], 272),
    ("a shifted subtraction", ["sub\tsp, sp, #0x1, lsl #12", "str\tx19, [sp, #-16]!", CHECK], 4112),
    ("a size known at run time", ["stp\tx29, x30, [sp, #-16]!", "sub\tsp, sp, x9", CHECK], None),
    ("stores above sp and moves after the check",
     ["stp\tx29, x30, [sp, #-16]!", "stp\tx19, x20, [sp, #16]", "add\tx1, sp, #0x100", CHECK,
      "sub\tsp, sp, #0x1000"], 16),
    ("no move at all", ["adrp\tx3, 0 <rt_word_limit>", CHECK], 0),
]


class FramesBeforeTheCheck(unittest.TestCase):
    def test_each_prologue_is_measured_up_to_the_check(self):
        for what, instructions, expected in CASES:
            with self.subTest(what):
                measured = frames.frames_before_check(listing("f", *instructions), 256)
                self.assertEqual(measured, {"f": expected})

    def test_functions_without_the_check_or_with_another_margin_are_left_out(self):
        text = (listing("host", "stp\tx29, x30, [sp, #-512]!", "ret")
                + listing("other_margin", "stp\tx29, x30, [sp, #-512]!", "sub\tx3, sp, #0x140")
                + listing("procedure", "stp\tx29, x30, [sp, #-48]!", CHECK, CHECK))
        self.assertEqual(frames.frames_before_check(text, 256), {"procedure": 48})

    def test_the_margin_is_the_one_of_the_build_without_the_sanitizer(self):
        self.assertEqual(frames.margin_from(HEADER), 256)
        with tempfile.TemporaryDirectory() as folder:
            header = pathlib.Path(folder) / "limits.h"
            header.write_text("#ifdef WORD_ASAN\nconstexpr std::uintptr_t machine_stack_margin = 4096;\n"
                              "#else\nconstexpr std::uintptr_t machine_stack_margin = 320;\n#endif\n")
            self.assertEqual(frames.margin_from(header), 320)

    def test_a_frame_past_the_margin_fails_the_run_and_is_named(self):
        fits = listing("fits", "stp\tx29, x30, [sp, #-256]!", CHECK)
        cases = [("within", fits, 0, ""),
                 ("past", fits + listing("too_big", "stp\tx29, x30, [sp, #-16]!", "sub\tsp, sp, #0xf8", CHECK),
                  1, "too_big: 264 bytes before its stack check, past the margin of 256"),
                 ("unknown", fits + listing("sized_late", "sub\tsp, sp, x2", CHECK),
                  1, "sized_late: a frame of a size known only at run time"),
                 ("no check", listing("host", "ret"), 1, "no function checks its stack")]
        for what, text, status, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder) / "listing.txt"
                path.write_text(text)
                run = subprocess.run([sys.executable, str(SCRIPT), str(HEADER), "--listing", str(path)],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main()
