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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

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

void WriteAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

int CountOpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  const int count = static_cast<int>(NamesIn(dir).size()) - 1;  // less the listing's own
  closedir(dir);
  return count;
}

void DropFileAccessOverride() {
  for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return;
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
  return setgroups(0, nullptr) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
         setresuid(user.uid, user.uid, user.uid) == 0;
}

bool OwnMountNamespace() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountEmpty(const std::string& folder, unsigned mode, bool readOnly) {
  const std::string options =
      "mode=" + std::to_string(mode >> 6 & 7) + std::to_string(mode >> 3 & 7) + std::to_string(mode & 7);
  return mount("robust-empty", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

std::string MountNeverAnswering(const std::string& folder) {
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
  WriteAllTo(fd, bytes);
  const User owner = FindUser(user);
  const bool made = fchown(fd, owner.uid, owner.gid) == 0 && fchmod(fd, mode) == 0;
  return close(fd) == 0 && made;
}

RunningChild StartChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(channel[0]);
    int code = 0;
    std::string report;
    try {
      report = body();
    } catch (const std::exception& error) {
      report = std::string("escaped: ") + error.what();
      code = 3;
    }
    WriteAllTo(channel[1], report);
    _exit(code);
  }
  close(channel[1]);
  return {pid, channel[0]};
}

ChildOutcome FinishChild(const RunningChild& child) {
  ChildOutcome outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(child.reportFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    outcome.report.append(buffer, static_cast<std::size_t>(got));
  }
  close(child.reportFd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

ChildOutcome RunInChild(const std::function<std::string()>& body) {
  return FinishChild(StartChild(body));
}

HoldingChild StartHolding(const std::function<std::string()>& take) {
  int ready[2], release[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const RunningChild child = StartChild([&] {
    close(ready[0]);
    close(release[1]);
    const std::string report = take();
    close(ready[1]);
    char byte;
    while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    return report;
  });
  close(ready[1]);
  close(release[0]);
  char byte;
  while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  return {child, release[1]};
}

std::string Release(const HoldingChild& holder) {
  close(holder.releaseFd);
  return FinishChild(holder.child).report;
}

KernelSetting::KernelSetting(const std::string& path, const std::string& value) {
  const int setting = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (setting < 0) return;
  int release[2];
  char old[64] = {};
  if (flock(setting, LOCK_EX) != 0 || pread(setting, old, sizeof old - 1, 0) <= 0 ||
      pipe2(release, O_CLOEXEC) != 0) {
    close(setting);
    return;
  }
  keeper_ = fork();
  if (keeper_ == 0) {
    // Out of the test's process group, so that what ends the test leaves it
    // to put the value back.
    // It keeps nothing else open, so no pipe of the test's waits on it.
    setsid();
    for (int fd = 0; fd < 1024; ++fd)
      if (fd != setting && fd != release[0]) close(fd);
    char byte;
    while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    const bool restored = pwrite(setting, old, strlen(old), 0) == static_cast<ssize_t>(strlen(old));
    _exit(restored ? 0 : 1);
  }
  close(release[0]);
  releaseFd_ = release[1];
  applied_ =
      keeper_ > 0 && pwrite(setting, value.data(), value.size(), 0) == static_cast<ssize_t>(value.size());
  close(setting);
}

KernelSetting::~KernelSetting() {
  if (releaseFd_ >= 0) close(releaseFd_);
  if (keeper_ > 0) {
    while (waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string ContentsOrMissing(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string bytes;
  struct stat info;
  if (fstat(fd, &info) == 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    names = NamesIn(dir);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace robustness
