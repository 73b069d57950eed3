// The place of a file, found through links the kernel follows (see
// FilePlace.h).
#include "platform/linux/sys/FilePlace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::linux_fs {
namespace {

std::optional<FilePlace> PlaceIn(const std::string& path, FolderOwnerRights& rights) {
  PathSplit split = SplitLastComponent(path);
  FilePlace place;
  place.folder = OpenFolderAsOwner(split.folder, rights);
  place.name = std::move(split.name);
  if (!place.folder.Valid()) return std::nullopt;
  if (place.name.empty()) {
    errno = EISDIR;
    return std::nullopt;
  }
  if (::fstatat(place.folder.Get(), place.name.c_str(), &place.info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return std::nullopt;
    return place;
  }
  place.exists = true;
  return place;
}

// Where the kernel says the opened file lies now.
std::optional<std::string> PathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  if (length < 0) return std::nullopt;
  if (static_cast<std::size_t>(length) == path.size()) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// The link's file opened by the kernel; one that does not exist yet is made
// through the link, as a write through it would.
UniqueFd OpenThroughLink(const FilePlace& link) {
  UniqueFd fd(::openat(link.folder.Get(), link.name.c_str(), O_PATH | O_CLOEXEC));
  if (fd.Valid() || errno != ENOENT) return fd;
  return UniqueFd(::openat(link.folder.Get(), link.name.c_str(),
                           O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
}

}  // namespace

std::optional<FilePlace> FindFilePlace(const std::string& path, FolderOwnerRights& rights) {
  std::optional<FilePlace> place = PlaceIn(path, rights);
  if (!place || !place->exists || !S_ISLNK(place->info.st_mode)) return place;

  const UniqueFd file = OpenThroughLink(*place);
  struct stat opened;
  if (!file.Valid() || ::fstat(file.Get(), &opened) != 0) return std::nullopt;
  // A device, FIFO or socket is opened by its name again when it is written
  // into, and the kernel follows the link then (links of /proc such as
  // /dev/stdout to a pipe name no path).
  if (!S_ISREG(opened.st_mode)) {
    place->info = opened;
    return place;
  }
  const std::optional<std::string> target = PathOf(file.Get());
  if (!target) return std::nullopt;
  place = PlaceIn(*target, rights);
  if (place &&
      !(place->exists && place->info.st_dev == opened.st_dev && place->info.st_ino == opened.st_ino)) {
    errno = EAGAIN;  // moved meanwhile
    return std::nullopt;
  }
  return place;
}

}  // namespace platform::linux_fs
