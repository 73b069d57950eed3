// The whole-file replace on Linux (see platform/ReplaceFile.h): a new file
// beside the target, flushed, then renamed over it. Every step works in the
// target's open folder, so paths of PATH_MAX bytes or more are reached too,
// and with the rights of the folders' owner (OwnerRights.h) where root
// writes in another user's folder.
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/sys/FilePlace.h"
#include "platform/linux/sys/NewFiles.h"
#include "platform/linux/sys/OwnerRights.h"
#include "platform/linux/sys/WriteAll.h"

namespace platform {
namespace {

using linux_fs::FilePlace;
using linux_fs::UniqueFd;
using Failure = ReplaceOutcome::Failure;

ReplaceOutcome Failed(Failure failure, int error) {
  return {failure, error};
}

// A device, FIFO or socket, written as a shell's redirection would.
ReplaceOutcome WriteInto(const FilePlace& place, const void* data, std::size_t size) {
  UniqueFd fd(::openat(place.folder.Get(), place.name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return Failed(Failure::kCreate, errno);
  if (!linux_fs::WriteAll(fd.Get(), data, size)) return Failed(Failure::kWrite, errno);
  return {};
}

// Writes the target itself: its whole new size is reserved first, so a full
// disk fails before a byte of the old file changes; a kill meanwhile may
// leave a mix of old and new bytes. A write by anyone but root clears the
// set-id bits; the file's owner sets them again.
ReplaceOutcome WriteInPlace(int fd, const struct stat& old, const void* data, std::size_t size) {
  const off_t oldSize = old.st_size;
  const off_t newSize = static_cast<off_t>(size);
  if (::fcntl(fd, F_SETFL, 0) != 0) return Failed(Failure::kCreate, errno);
  if (newSize > 0) {
    if (const int error = ::posix_fallocate(fd, 0, newSize); error != 0) {
      if (::ftruncate(fd, oldSize) != 0) return Failed(Failure::kWrite, errno);
      return Failed(Failure::kWrite, error);
    }
  }
  if (!linux_fs::WriteAll(fd, data, size) || ::ftruncate(fd, newSize) != 0)
    return Failed(Failure::kWrite, errno);
  if ((old.st_mode & (S_ISUID | S_ISGID)) != 0 && old.st_uid == linux_fs::ActingUid())
    (void)::fchmod(fd, old.st_mode & 07777);
  if (::fsync(fd) != 0) return Failed(Failure::kWrite, errno);
  return {};
}

// Gives the new file the old one's owner, group and mode as far as the
// process may. Without the old owner or group, no set-id bit is kept. A
// refused fchmod counts only when the mode differs: on a file system
// without modes every file shows the same one, and such a system refuses.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Where neither is allowed, the fstat below finds the process's own.
    [[maybe_unused]] const bool given =
        ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (::fstat(fd, &now) != 0) return false;
  }
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) mode &= ~(S_ISUID | S_ISGID);
  if (::fchmod(fd, mode) == 0) return true;
  const int refusal = errno;
  if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode) return true;
  errno = refusal;
  return false;
}

// The target, opened for writing as a check that the process may write it
// (a rename alone would replace even a read-only file) and as the way in
// for a write in place. It must still be the file that was found. Where it
// may be read too, it is opened for reading as well: without fallocate in
// the file system, the C library reserves space by reading each block.
UniqueFd OpenExisting(const FilePlace& place) {
  const auto open = [&](int access) {
    return UniqueFd(::openat(place.folder.Get(), place.name.c_str(),
                             access | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  };
  UniqueFd fd = open(O_RDWR);
  if (!fd.Valid() && errno == EACCES) fd = open(O_WRONLY);
  struct stat opened;
  if (fd.Valid() && (::fstat(fd.Get(), &opened) != 0 || opened.st_ino != place.info.st_ino ||
                     opened.st_dev != place.info.st_dev)) {
    errno = EAGAIN;
    return UniqueFd();
  }
  return fd;
}

void FlushFolder(const FilePlace& place) {
  UniqueFd fd(::openat(place.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());
}

}  // namespace

ReplaceOutcome ReplaceWholeFile(const std::string& path, const void* data, std::size_t size,
                                const ReplaceRules& rules) {
  linux_fs::FolderOwnerRights rights;
  std::optional<FilePlace> found = linux_fs::FindFilePlace(path, rights);
  if (!found) return Failed(Failure::kCreate, errno);
  const FilePlace& place = *found;
  if (place.exists && !S_ISREG(place.info.st_mode)) {
    if (rules.writeIntoOtherKinds && !S_ISDIR(place.info.st_mode)) return WriteInto(place, data, size);
    return Failed(Failure::kCreate, S_ISDIR(place.info.st_mode) ? EISDIR : EINVAL);
  }

  UniqueFd existing;
  if (place.exists) {
    existing = OpenExisting(place);
    if (!existing.Valid()) return Failed(Failure::kCreate, errno);
  }

  const int folder = place.folder.Get();
  linux_fs::ClearLeftoverNewFiles(folder, place.name);
  // The new file is the writer's alone until its bytes are written; the old
  // file's owner and mode follow the bytes, as a write by anyone but root
  // clears the set-id bits.
  std::optional<linux_fs::NewFile> file =
      linux_fs::CreateNewFile(folder, place.name, place.exists ? 0600 : 0666);
  if (!file) {
    const bool folderRefuses = errno == EACCES || errno == EPERM;
    if (place.exists && folderRefuses && rules.writeInPlaceWhereFolderRefuses)
      return WriteInPlace(existing.Get(), place.info, data, size);
    return Failed(Failure::kCreate, errno);
  }

  ReplaceOutcome outcome;
  if (!linux_fs::WriteAll(file->fd.Get(), data, size))
    outcome = Failed(Failure::kWrite, errno);
  else if (place.exists && !KeepOwnerAndMode(file->fd.Get(), place.info))
    outcome = Failed(Failure::kCreate, errno);
  else if (::fsync(file->fd.Get()) != 0)
    outcome = Failed(Failure::kWrite, errno);
  else if (::renameat(folder, file->name.c_str(), folder, place.name.c_str()) != 0)
    outcome = Failed(Failure::kCreate, errno);
  if (outcome.Failed()) {
    ::unlinkat(folder, file->name.c_str(), 0);
    return outcome;
  }
  FlushFolder(place);
  return outcome;
}

}  // namespace platform
