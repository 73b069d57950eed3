// Stands in for the named mutex: an exclusive flock on a lock file named
// after the mutex, in a folder no other user can create in or reach, found
// from the user id and the account alone (the environment may be another
// user's, as sudo -E and su -p leave it, or a session's of the same user):
// /run/user/<uid> when it is the user's own (owned by the user, no access
// for others), else the folder "<name>-<uid>" of the user's own under the
// account's home's .config, when that home is the user's. So every copy of
// one user meets the same lock, and root's lives in root's own places. The
// kernel drops the lock when the process ends, however it ends, so the name
// is free again at once. Only a lock that another process holds counts as
// taken; when no guard can be made at all, the program runs unguarded
// rather than never.
#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/sys/ConfigHome.h"
#include "platform/linux/sys/OwnerRights.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform {

namespace {

using linux_fs::UniqueFd;

thread_local unsigned long lastError = 0;

bool IsOwnFolder(const UniqueFd& fd, mode_t othersAccess) {
  struct stat info;
  return fd.Valid() && ::fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & othersAccess) == 0;
}

// The folder of the user's own under the account's configuration home,
// made when missing, with the rights of the folder's owner (never root's in
// another user's home).
UniqueFd OwnGuardFolder(const char* name) {
  const std::string config = linux_fs::ConfigHome(linux_fs::HomeSource::kAccount);
  if (config.empty()) return UniqueFd();
  linux_fs::FolderOwnerRights rights;
  if (!IsOwnFolder(linux_fs::OpenFolderAsOwner(linux_fs::SplitLastComponent(config).folder, rights), 0))
    return UniqueFd();
  UniqueFd fd = linux_fs::OpenFolderAsOwner(config + "/" + name + "-" + std::to_string(::geteuid()), rights,
                                            linux_fs::MissingFolders::kCreate);
  return IsOwnFolder(fd, 077) ? std::move(fd) : UniqueFd();
}

UniqueFd GuardFolder(const char* name) {
  const std::string runtime = "/run/user/" + std::to_string(::geteuid());
  UniqueFd fd(::open(runtime.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (IsOwnFolder(fd, 077)) return fd;
  return OwnGuardFolder(name);
}

}  // namespace

MutexHandle CreateMutexA(const char* name) {
  lastError = 0;
  const UniqueFd folder = GuardFolder(name);
  if (!folder.Valid()) return -1;
  const std::string file = std::string(name) + ".lock";
  const auto open = [&] {
    return ::openat(folder.Get(), file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  };
  int fd = open();
  // A lock file the user may not open (left by another user's run) is of
  // no use to anyone in the user's own folder: it is made anew.
  if (fd < 0 && errno == EACCES && ::unlinkat(folder.Get(), file.c_str(), 0) == 0) fd = open();
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) lastError = ERROR_ALREADY_EXISTS;
    return fd;  // like a mutex handle, left to the process's end
  }
  return fd;
}

unsigned long GetLastError() {
  return lastError;
}

void ReleaseMutex(MutexHandle handle) {
  if (handle >= 0) flock(static_cast<int>(handle), LOCK_UN);
}

}  // namespace platform
