// Helpers shared by the fault-injection tests: descriptor counting, giving
// up the root's right to ignore file permissions (CI runs the tests as
// root), other users and mounts for children (tests/support/ChildProcess.h
// runs them), kernel settings, and reading files and folders that a fault
// may have taken away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace robustness {

// The descriptors this process holds open (entries of /proc/self/fd).
int CountOpenDescriptors();

// Drops the capabilities that let root ignore file permission bits, so
// that permission faults bite as they would for the game's user. Applies to
// this process and to programs it starts afterwards; meant for children.
void DropFileAccessOverride();

// Another user of the machine, by name ("nobody", "daemon").
struct User {
  uid_t uid;
  gid_t gid;
};
User FindUser(const char* name);
// Makes this process that user (no supplementary groups); meant for children
// of a test that runs as root. False when the process may not.
bool BecomeUser(const User& user);
// Gives this process a mount namespace of its own (meant for children of a
// test that runs as root); false when it may not.
bool OwnMountNamespace();
// Mounts an empty tmpfs with mode over folder in that namespace (read-only
// with readOnly), so that a test may make or take away what the program
// finds there without touching the machine's.
bool MountEmpty(const std::string& folder, unsigned mode, bool readOnly = false);

// Mounts over folder, in this process's own mount namespace, a file system
// that never answers, as a dead network server does: a FUSE mount whose
// server (this process, holding /dev/fuse) never replies, so any look at it
// waits until the process ends. "" when mounted, else "skip: " and why.
std::string MountNeverAnswering(const std::string& folder);

// Makes a file of path holding bytes that belongs to user (by name) with
// mode; meant for a test that runs as root. False when it cannot.
bool WriteFileOf(const char* user, const std::string& path, const std::string& bytes, unsigned mode);

// A kernel setting (a file under /proc/sys, such as
// /proc/sys/fs/protected_symlinks) set for the life of the object and put
// back afterwards however this process ends: a helper process keeps the old
// value and writes it back once this process's end of a pipe closes, and
// holds an flock on the setting's file until then, so that runs which set
// it wait for each other. Applied() is false when it cannot be set.
class KernelSetting {
 public:
  KernelSetting(const std::string& path, const std::string& value);
  ~KernelSetting();
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool Applied() const { return applied_; }

 private:
  test_support::RunningChild keeper_;
  int releaseFd_ = -1;
  bool applied_ = false;
};

// Whole contents of a file, or "<missing>" when it cannot be read.
std::string ContentsOrMissing(const std::string& path);
// The names in folder, "." and ".." left out, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace robustness
