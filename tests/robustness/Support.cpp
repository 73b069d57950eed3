/*
 * Process-level helpers that set up faults and read back what they left. Several change the
 * calling process for good, its capabilities, user ids or mount namespace, so they are run in
 * children. A mount helper relies on the private namespace having been made first. Kernel settings
 * outlive a process, so their change is paired with a forked keeper that undoes it.
 */
#include "tests/robustness/Support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/Descriptors.h"

namespace robustness {
namespace {

std::vector<std::string> NamesIn(DIR* dir) {
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

}  // namespace

int CountOpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  // With only 0, 1 and 2 open, opendir adds a fourth entry, so 4 - 1 gives 3.
  const int count = static_cast<int>(NamesIn(dir).size()) - 1;  // less the listing's own
  closedir(dir);
  return count;
}

void DropFileAccessOverride() {
  // When root execs a program, the kernel refills its permitted set from the bounding set, so
  // clearing the current sets alone would not last past an exec.
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return;
  // Version 3 splits the sets over two 32-bit words; these capabilities are bits 1 and 2, so only
  // the first word is masked, with ~0x6, and the second goes back as read.
  const unsigned mask = ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
  data[0].effective &= mask;
  data[0].permitted &= mask;
  data[0].inheritable &= mask;
  syscall(SYS_capset, &header, data);
}

User FindUser(const char* name) {
  const passwd* entry = getpwnam(name);
  if (entry == nullptr) throw std::runtime_error(std::string("no user ") + name);
  return {entry->pw_uid, entry->pw_gid};
}

bool BecomeUser(const User& user) {
  // The user id goes last, since without root's rights the group changes would be refused. Setting
  // real, effective and saved ids leaves no way back.
  return setgroups(0, nullptr) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
         setresuid(user.uid, user.uid, user.uid) == 0;
}

bool OwnMountNamespace() {
  // Without the recursive private marking, later mounts could propagate back to the machine's
  // namespace.
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountEmpty(const std::string& folder, unsigned mode, bool readOnly) {
  // Spells the permission bits in octal, as tmpfs expects: 0755 becomes "mode=755".
  const std::string options =
      "mode=" + std::to_string(mode >> 6 & 7) + std::to_string(mode >> 3 & 7) + std::to_string(mode & 7);
  return mount("robust-empty", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

std::string MountNeverAnswering(const std::string& folder) {
  // Stays open after a successful mount: closing it would abort the connection, and lookups would
  // fail instead of waiting.
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) return std::string("skip: /dev/fuse: ") + strerror(errno);
  const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
  if (mount("robust-dead", folder.c_str(), "fuse.robust-dead", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return std::string("skip: fuse mount: ") + strerror(errno);
  return {};
}

bool WriteFileOf(const char* user, const std::string& path, const std::string& bytes, unsigned mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  test_support::WriteAll(fd, bytes);
  const User owner = FindUser(user);
  // The mode follows the owner because a change of owner can clear set-id bits; fchmod also
  // ignores the umask.
  const bool made = fchown(fd, owner.uid, owner.gid) == 0 && fchmod(fd, mode) == 0;
  return close(fd) == 0 && made;
}

KernelSetting::KernelSetting(const std::string& path, const std::string& value) {
  const int setting = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (setting < 0) return;
  int release[2];
  char old[64] = {};
  // The lock comes before the read, so the value saved is not one that another run has set for a
  // while.
  if (flock(setting, LOCK_EX) != 0 || pread(setting, old, sizeof old - 1, 0) <= 0 ||
      pipe2(release, O_CLOEXEC) != 0) {
    close(setting);
    return;
  }
  keeper_ = test_support::StartChild([&]() -> std::string {
    // Out of the test's process group, so that what ends the test leaves it
    // to put the value back.
    // It keeps nothing else open, so no pipe of the test's waits on it.
    setsid();
    // This also closes the keeper's own copy of the pipe's write end, without which its read would
    // never end.
    for (int fd = 0; fd < 1024; ++fd)
      if (fd != setting && fd != release[0]) close(fd);
    test_support::ReadToEnd(release[0]);
    const bool restored = pwrite(setting, old, strlen(old), 0) == static_cast<ssize_t>(strlen(old));
    _exit(restored ? 0 : 1);
  });
  close(release[0]);
  releaseFd_ = release[1];
  // Written only once the keeper exists to undo it. Closing the descriptor afterwards keeps the
  // lock, which the keeper's inherited copy still holds.
  applied_ = pwrite(setting, value.data(), value.size(), 0) == static_cast<ssize_t>(value.size());
  close(setting);
}

KernelSetting::~KernelSetting() {
  // Closing the pipe is what wakes the keeper, so it must precede collecting it.
  if (releaseFd_ >= 0) close(releaseFd_);
  if (keeper_.pid > 0) test_support::FinishChild(keeper_);
}

std::string ContentsOrMissing(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string bytes = test_support::ReadToEnd(fd);
  close(fd);
  return bytes;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives the same empty list as an empty one.
  if (DIR* dir = opendir(folder.c_str())) {
    names = NamesIn(dir);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace robustness
