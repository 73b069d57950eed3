// Stands in for the named mutex: an exclusive flock on a lock file named
// after the mutex, in a folder no other user can create in or reach: the
// runtime folder when it is the user's own (owned by the user, no access for
// others), else the folder "<name>-<uid>" of the user's own under the
// configuration home. The kernel drops the lock when the process ends,
// however it ends, so the name is free again at once. Only a lock that
// another process holds counts as taken; when no guard can be made at all,
// the program runs unguarded rather than never.
#include "platform/Mutex.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/PathOpen.h"

namespace platform {

namespace {

using linux_fs::UniqueFd;

thread_local unsigned long lastError = 0;

bool IsPrivateFolder(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

UniqueFd OpenFolderNoFollow(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string ConfigHome() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    return config;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::string(home) + "/.config";
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return std::string(found->pw_dir) + "/.config";
  return {};
}

// The folder of the user's own under the configuration home, made when
// missing; the uid in its name keeps a run as root with the user's HOME from
// taking the user's folder.
UniqueFd OwnGuardFolder(const char* name) {
  const std::string config = ConfigHome();
  if (config.empty()) return UniqueFd();
  const std::string folder = config + "/" + name + "-" + std::to_string(::geteuid());
  if (::mkdir(config.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  UniqueFd fd = OpenFolderNoFollow(folder);
  return fd.Valid() && IsPrivateFolder(fd.Get()) ? std::move(fd) : UniqueFd();
}

UniqueFd GuardFolder(const char* name) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    UniqueFd fd = OpenFolderNoFollow(runtime);
    if (fd.Valid() && IsPrivateFolder(fd.Get())) return fd;
  }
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
