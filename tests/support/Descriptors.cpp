/*
 * Moves whole byte strings through descriptors, looping over short transfers and interrupted
 * calls.
 */
#include "tests/support/Descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace test_support {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    // A pipe may accept only part of the bytes; the next round goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace test_support
