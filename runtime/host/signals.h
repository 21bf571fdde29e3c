// SPDX-License-Identifier: MIT
// The signals that end a run. The interrupt keeps its own message and status; every other
// signal whose default action ends the process restores the terminal and then ends it
// by that signal, so that a shell sees the status it expects.
#pragma once

namespace signals {

// Installs the handlers, on a stack of their own. A signal the process inherited as
// ignored (SIGPIPE or SIGHUP, say) stays ignored; the interrupt handler is installed
// whatever was there before.
void install();

}  // namespace signals

extern "C" void handler(int);
