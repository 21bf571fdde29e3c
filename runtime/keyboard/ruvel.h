// SPDX-License-Identifier: MIT
// ruvel: single key presses from the terminal that is standard input.
#pragma once

extern "C" {
// 1 if standard input is a terminal and was switched to single-byte mode, else 0. The
// mode is switched only from the terminal's foreground process group. A stop (Ctrl-Z)
// gives the shell the terminal as it was, and continuing in the foreground (fg) switches
// it again.
int init_keyb(void);
// Does nothing; the terminal is restored by the exit-time reset_input_mode.
int close_keyb(void);
// 0: no interrupt is ever reported.
int intflag(void);
// The next byte of standard input as a signed 8-bit number, or -1 at end of input, on a
// failed read and for the end-of-file key (byte 4). Waits for a byte even when standard
// input will not (O_NONBLOCK).
int Readch(void);
void set_input_mode(void);
// Puts back the attributes saved by set_input_mode; does nothing if none were saved. Safe
// to call from a signal handler.
void reset_input_mode(void);
}
