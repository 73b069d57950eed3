// Following links to the file they lead to, relative to open folders (see
// FilePlace.h).
#include "platform/linux/FilePlace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::linux_fs {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows in one path

UniqueFd OpenFolder(int at, const std::string& folder) {
  if (at == AT_FDCWD || folder.starts_with('/')) return OpenPath(folder, O_PATH | O_DIRECTORY);
  return UniqueFd(::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<std::string> ReadLinkAt(int folder, const std::string& name) {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<FilePlace> FindFilePlace(const std::string& path) {
  PathSplit split = SplitLastComponent(path);
  FilePlace place;
  place.folder = OpenFolder(AT_FDCWD, split.folder);
  place.name = std::move(split.name);
  // A name that leads to something other than a regular file is kept as it
  // is: the kernel follows its links when it is opened, including links of
  // /proc such as /dev/stdout to a pipe, which name no path.
  if (place.folder.Valid() && !place.name.empty() &&
      ::fstatat(place.folder.Get(), place.name.c_str(), &place.info, 0) == 0 &&
      !S_ISREG(place.info.st_mode)) {
    place.exists = true;
    return place;
  }
  for (int hops = 0; place.folder.Valid(); ++hops) {
    if (place.name.empty()) {
      errno = EISDIR;
      return std::nullopt;
    }
    if (::fstatat(place.folder.Get(), place.name.c_str(), &place.info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::nullopt;
      return place;
    }
    if (!S_ISLNK(place.info.st_mode)) {
      place.exists = true;
      return place;
    }
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return std::nullopt;
    }
    std::optional<std::string> target = ReadLinkAt(place.folder.Get(), place.name);
    if (!target) return std::nullopt;
    split = SplitLastComponent(*target);
    place.folder = OpenFolder(place.folder.Get(), split.folder);
    place.name = std::move(split.name);
  }
  return std::nullopt;
}

}  // namespace platform::linux_fs
