/*
 * Repeats write() over what remains of the buffer, since one call may take only part.
 */
#include "platform/linux/sys/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace platform::linux_fs {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    // Interrupted before any byte was taken, so the same range is retried.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace platform::linux_fs
