// SPDX-License-Identifier: MIT
// The signals that end a run. The interrupt keeps its own message and status; every other
// signal whose default action ends the process, the faults among them, writes the
// console's gathered bytes, restores the terminal and then ends the process by that
// signal, so that a shell sees the status it expects (and a core where one is due).
#pragma once

namespace signals {

// Installs the handlers, on a stack of their own. A signal the process inherited as
// ignored (SIGPIPE or SIGHUP, say) stays ignored; the interrupt handler is installed
// whatever was there before; a fault whose handler a sanitizer has installed keeps it.
void install();

}  // namespace signals

extern "C" void handler(int);
