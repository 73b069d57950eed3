// Reads a folder with getdents64 in large batches. Entries are classified by
// their d_type; only the links looked through (for what they lead to) and
// entries of unknown type are looked at with statx. A link to a folder, and
// a folder that is a mount point of the mount table, are reported as
// faDirectory | faLinkOrMount. Folders are opened with openat2's
// RESOLVE_NO_XDEV, so a mount the table missed (mounted since it was read)
// is not entered either, and not reached.
#include "platform/linux/sys/FolderRead.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::linux_fs {

namespace {

constexpr int kNoFollow = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// The kernel's record for one entry; the name follows the fixed part.
struct Dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

bool StatAt(int folderFd, const char* name, int flags, unsigned mask, struct statx& sx) {
  return ::statx(folderFd, name, flags | AT_NO_AUTOMOUNT, mask, &sx) == 0;
}

std::uint64_t Nanoseconds(const struct statx_timestamp& t) {
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + t.tv_nsec;
}

// The name is the kernel's, so it ends with a '\0' past the view.
int AttributesOf(int folderFd, std::string_view name, unsigned char type,
                 const std::set<std::string, std::less<>>* mountPoints, LinkNames lookThrough) {
  int attr = name[0] == '.' ? faHidden : 0;
  if (mountPoints != nullptr && mountPoints->count(name) != 0) return attr | faDirectory | faLinkOrMount;
  if (type == DT_DIR) return attr | faDirectory;
  if (type != DT_LNK && type != DT_UNKNOWN) return attr;
  const bool follow = lookThrough == nullptr || lookThrough(name);
  if (type == DT_LNK && !follow) return attr;

  struct statx sx;
  if (!StatAt(folderFd, name.data(), kNoFollow, STATX_TYPE, sx)) return attr;
  if (S_ISDIR(sx.stx_mode)) {
    attr |= faDirectory;
  } else if (S_ISLNK(sx.stx_mode) && follow) {
    struct statx target;
    if (StatAt(folderFd, name.data(), 0, STATX_TYPE, target) && S_ISDIR(target.stx_mode)) {
      attr |= faDirectory | faLinkOrMount;
    }
  }
  return attr;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool StatFolder(int folderFd, struct statx& sx) {
  return StatAt(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_MTIME | STATX_CTIME, sx);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where openat2 is missing (before Linux 5.6, or refused by a filter), a
// folder is opened with O_NOFOLLOW and kept only when it is of the same
// device as its parent.
std::atomic<bool> noOpenat2{false};

UniqueFd OpenSameDevice(int parentFd, const char* name) {
  UniqueFd fd(::openat(parentFd, name, kFolderFlags));
  struct stat parent, child;
  if (!fd.Valid() || ::fstat(parentFd, &parent) != 0 || ::fstat(fd.Get(), &child) != 0 ||
      parent.st_dev != child.st_dev) {
    return UniqueFd();
  }
  return fd;
}

void FillStamp(const struct statx& sx, FolderStamp& stamp) {
  stamp.identity[0] = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  stamp.identity[1] = sx.stx_ino;
  stamp.changed[0] = Nanoseconds(sx.stx_mtime);
  stamp.changed[1] = Nanoseconds(sx.stx_ctime);
}

}  // namespace

bool StampOf(int folderFd, FolderStamp& stamp) {
  struct statx sx;
  if (!StatFolder(folderFd, sx)) return false;
  FillStamp(sx, stamp);
  return true;
}

int ReadFolder(int folderFd, const std::set<std::string, std::less<>>* mountPoints, LinkNames lookThrough,
               FolderListing& listing) {
  struct statx self;
  if (!StatFolder(folderFd, self)) return -1;
  FillStamp(self, listing.stamp);
  if (::lseek(folderFd, 0, SEEK_SET) != 0) return -1;

  alignas(Dirent64) char buffer[64 * 1024];
  bool first = true;
  for (;;) {
    long got = ::syscall(SYS_getdents64, folderFd, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) return first ? -1 : errno;
    first = false;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (IsDotOrDotDot(name)) continue;
      const std::string_view text(name, std::strlen(name));
      listing.Add(text, AttributesOf(folderFd, text, entry->d_type, mountPoints, lookThrough));
    }
  }
}

UniqueFd OpenChildFolder(int parentFd, std::string_view name) {
  const std::string text(name);
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, parentFd, text.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return UniqueFd(static_cast<int>(fd));
    noOpenat2.store(true, std::memory_order_relaxed);
  }
  return OpenSameDevice(parentFd, text.c_str());
}

std::string PathOfFolder(int folderFd, std::string_view fallback) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
  if (length > 0 && length < static_cast<ssize_t>(sizeof path) && path[0] == '/')
    return {path, static_cast<std::size_t>(length)};
  std::string text(fallback);
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::shared_ptr<const linux_mounts::MountPointIndex> CurrentMountPoints() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::make_shared<const linux_mounts::MountPointIndex>(linux_mounts::ParseMountInfo(text.str()));
}

void AppendName(std::string& path, std::string_view name) {
  if (!path.ends_with('/')) path += '/';
  path += name;
}

}  // namespace platform::linux_fs
