// Path opening for the Linux backend of the file functions (see PathOpen.h).
#include "platform/linux/sys/PathOpen.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace platform::linux_fs {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// The end of the longest piece of path that starts at from, ends just before
// a separator (or at the end) and is shorter than PATH_MAX; npos when a
// single component is too long.
std::size_t PieceEnd(const std::string& path, std::size_t from) {
  if (path.size() - from < PATH_MAX) return path.size();
  std::size_t cut = path.rfind('/', from + PATH_MAX - 1);
  return cut == std::string::npos || cut <= from ? std::string::npos : cut;
}

}  // namespace

UniqueFd OpenPath(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) return UniqueFd(::open(path.c_str(), flags));

  UniqueFd folder;
  std::size_t from = 0;
  for (;;) {
    std::size_t end = PieceEnd(path, from);
    if (end == std::string::npos) {
      errno = ENAMETOOLONG;
      return UniqueFd();
    }
    bool last = end == path.size();
    std::string piece = path.substr(from, end - from);
    int at = folder.Valid() ? folder.Get() : AT_FDCWD;
    UniqueFd next(::openat(at, piece.c_str(), last ? flags : O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (last || !next.Valid()) return next;
    folder = std::move(next);
    from = path.find_first_not_of('/', end);
    if (from == std::string::npos) return UniqueFd(::openat(folder.Get(), ".", flags));
  }
}

PathSplit SplitLastComponent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  std::string_view folder = path.substr(0, slash);
  if (folder.find_first_not_of('/') == std::string_view::npos) folder = "/";
  return {std::string(folder), std::string(path.substr(slash + 1))};
}

}  // namespace platform::linux_fs
