// Reads a folder with getdents64 in large batches. Entries are classified by
// their d_type; only folders (for their mount) and links (for what they lead
// to) are looked at with statx. A link to a folder, and a folder that is
// another mount, are reported as faDirectory | faSymLink.
#include "platform/linux/FolderRead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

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

// Which mounted file system an object belongs to: the mount id where the
// kernel reports it (it also tells bind mounts and nested btrfs subvolumes
// apart correctly), the device number otherwise.
struct MountIdentity {
  bool hasMountId = false;
  std::uint64_t mountId = 0;
  std::uint32_t devMajor = 0;
  std::uint32_t devMinor = 0;

  explicit MountIdentity(const struct statx& sx)
      : hasMountId((sx.stx_mask & STATX_MNT_ID) != 0),
        mountId(sx.stx_mnt_id),
        devMajor(sx.stx_dev_major),
        devMinor(sx.stx_dev_minor) {}

  bool SameMount(const MountIdentity& other) const {
    if (hasMountId && other.hasMountId) return mountId == other.mountId;
    return devMajor == other.devMajor && devMinor == other.devMinor;
  }
};

bool StatAt(int folderFd, const char* name, int flags, unsigned mask, struct statx& sx) {
  return ::statx(folderFd, name, flags | AT_NO_AUTOMOUNT, mask, &sx) == 0;
}

std::uint64_t Nanoseconds(const struct statx_timestamp& t) {
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + t.tv_nsec;
}

int AttributesOf(int folderFd, const char* name, unsigned char type, const MountIdentity& folderMount) {
  int attr = name[0] == '.' ? faHidden : 0;
  if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return attr;

  struct statx sx;
  if (!StatAt(folderFd, name, kNoFollow, STATX_TYPE | STATX_MNT_ID, sx)) {
    return type == DT_DIR ? attr | faDirectory : attr;
  }
  if (S_ISDIR(sx.stx_mode)) {
    attr |= faDirectory;
    if (!MountIdentity(sx).SameMount(folderMount)) attr |= faSymLink;
  } else if (S_ISLNK(sx.stx_mode)) {
    struct statx target;
    if (StatAt(folderFd, name, 0, STATX_TYPE, target) && S_ISDIR(target.stx_mode)) {
      attr |= faDirectory | faSymLink;
    }
  }
  return attr;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool StatFolder(int folderFd, struct statx& sx) {
  return StatAt(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_MTIME | STATX_CTIME | STATX_MNT_ID, sx);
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

int ReadFolder(int folderFd, FolderListing& listing) {
  struct statx self;
  if (!StatFolder(folderFd, self)) return -1;
  FillStamp(self, listing.stamp);
  const MountIdentity folderMount(self);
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
      listing.Add({name, std::strlen(name)}, AttributesOf(folderFd, name, entry->d_type, folderMount));
    }
  }
}

}  // namespace platform::linux_fs
