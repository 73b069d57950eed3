// The two steps every whole-file replacement on Linux shares: writing a
// buffer out completely, and making a rename in a folder durable.
#pragma once

#include <cstddef>
#include <string>

namespace platform::linux_fs {

// Writes all size bytes to fd, going on after interruptions; false (errno
// set) when the file refuses any of them.
bool WriteAll(int fd, const void* data, std::size_t size);

// Flushes folder, so that a rename into it survives a crash. Its outcome is
// not reported: the file has been replaced by then, and some file systems
// cannot flush a folder.
void FlushFolder(const std::string& folder);

}  // namespace platform::linux_fs
