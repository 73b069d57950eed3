// New files beside a replaced target (see NewFiles.h).
#include "platform/linux/sys/NewFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NewFileNames.h"
#include "platform/linux/sys/FileLock.h"

namespace platform::linux_fs {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes one new file when no writer holds it. The name is checked again
// once the lock is held: its writer may have renamed it over the target
// between the open and the lock.
void RemoveIfAbandoned(int folder, const char* name) {
  UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened, named;
  if (!fd.Valid() || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (!LockFile(fd.Get(), LOCK_EX | LOCK_NB)) return;
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
    ::unlinkat(folder, name, 0);
}

}  // namespace

std::optional<NewFile> CreateNewFile(int folder, const std::string& target, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    NewFile file{UniqueFd(), MakeNewFileName(target)};
    file.fd = UniqueFd(::openat(folder, file.name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!file.fd.Valid()) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // A clearing writer may have taken the file for a leftover before it was
    // locked; once removed it is of no use.
    struct stat info;
    if (!LockFile(file.fd.Get(), LOCK_EX) || ::fstat(file.fd.Get(), &info) != 0) return std::nullopt;
    if (info.st_nlink > 0) return file;
  }
  errno = EEXIST;
  return std::nullopt;
}

void ClearLeftoverNewFiles(int folder, const std::string& target) {
  const int listingFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return;
  DIR* listing = ::fdopendir(listingFd);
  if (listing == nullptr) {
    ::close(listingFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (IsNewFileName(entry->d_name, target)) RemoveIfAbandoned(::dirfd(listing), entry->d_name);
  }
  ::closedir(listing);
}

}  // namespace platform::linux_fs
