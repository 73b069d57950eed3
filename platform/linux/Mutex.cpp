// Stands in for the named mutex: an exclusive flock on a lock file named
// after the mutex in the user's runtime folder. The kernel drops the lock
// when the process ends, however it ends, so the name is free again at once.
#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

thread_local unsigned long lastError = 0;

std::string LockPath(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + name + ".lock";
  return "/tmp/" + std::string(name) + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

MutexHandle CreateMutexA(const char* name) {
  // O_NOFOLLOW: in the shared /tmp another user could plant a link in the
  // lock file's place.
  const int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    lastError = static_cast<unsigned long>(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    lastError = errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : static_cast<unsigned long>(errno);
    return fd;  // like a mutex handle, left to the process's end
  }
  lastError = 0;
  return fd;
}

unsigned long GetLastError() { return lastError; }

void ReleaseMutex(MutexHandle handle) {
  if (handle >= 0) flock(static_cast<int>(handle), LOCK_UN);
}

}  // namespace platform
