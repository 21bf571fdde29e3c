// SPDX-License-Identifier: MIT
// File handles are host descriptors kept in a word as they stand. 0 stands for "no file",
// and a file must never take over a standard stream's number (console text would go into
// it), so a descriptor from 0 to 2 is moved to another number.
#pragma once

namespace file_handles {

// The descriptor an open returned, moved above 2; -1 stays -1.
int adopt(int fd);

}  // namespace file_handles
