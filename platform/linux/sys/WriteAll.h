// Writing a buffer out completely (no flush to the disk), shared by every
// whole-file write on Linux.
#pragma once

#include <cstddef>

namespace platform::linux_fs {

// Writes all size bytes to fd, going on after interruptions; false (errno
// set) when the file refuses any of them.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace platform::linux_fs
