// SPDX-License-Identifier: MIT
// Descriptors 0, 1 and 2 at start-up.
#pragma once

namespace standard_streams {

// A standard descriptor that is closed when the process starts would be the first one a
// file opened later gets, and console text would go into that file: each closed one is
// made to hold /dev/null. A closed standard output is also told to console_out, so that
// its first write fails as a write to a closed descriptor does.
void guard();

}  // namespace standard_streams
