// Taking an flock, as the store's writers and the new files' writers do.
#pragma once

namespace platform::linux_fs {

// flock(2) of fd with how (LOCK_EX, LOCK_NB, ...), taken again when a signal
// interrupts the wait; false (errno set) when the lock is not held.
bool LockFile(int fd, int how);

}  // namespace platform::linux_fs
