// File handles are host descriptors kept in a word as they stand. 0 stands for "no file",
// so a descriptor 0 (standard input was closed) is moved to another number.
#pragma once

namespace file_handles {

// The descriptor an open returned, moved off 0; -1 stays -1.
int adopt(int fd);

}  // namespace file_handles
