// Reading a small file whole, as the store and the Wine prefix reader do:
// only a regular file is read, and never more than a limit, so a FIFO, a
// device or a huge file in its place costs neither a hang nor memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/sys/PathOpen.h"

namespace platform::linux_fs {

// The whole content of the file open at fd, or nullopt when it is not a
// regular file, cannot be read, or holds more than limit bytes. The file is
// expected to be opened with O_NONBLOCK, so that a FIFO opens at once and
// then reads as no regular file.
std::optional<std::string> ReadRegularFile(int fd, std::size_t limit);

// Opens name in the open folder for ReadRegularFile, not following a link in
// its place; an invalid descriptor (errno set) on failure.
UniqueFd OpenForReadingAt(int folderFd, const char* name);

}  // namespace platform::linux_fs
