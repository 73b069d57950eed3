// Bounded whole-file reads (see BoundedRead.h).
#include "platform/linux/sys/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::linux_fs {

std::optional<std::string> ReadRegularFile(int fd, std::size_t limit) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::nullopt;
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  // The file may grow while it is read: the limit holds for what is read too.
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

UniqueFd OpenForReadingAt(int folderFd, const char* name) {
  return UniqueFd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

}  // namespace platform::linux_fs
