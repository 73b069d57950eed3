/*
 * Repeats flock while signals interrupt it; any other failure returns at once, errno kept.
 */
#include "platform/linux/sys/FileLock.h"

#include <sys/file.h>

#include <cerrno>

namespace platform::linux_fs {

bool LockFile(int fd, int how) {
  int result;
  do {
    result = ::flock(fd, how);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace platform::linux_fs
