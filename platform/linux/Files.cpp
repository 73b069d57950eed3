// Stands in for the directory listing (FindFirst / FindNext / FindClose) and
// FileExists on Linux. A listing reads the whole folder when it starts and
// closes its descriptor at once, so a walk that holds one listing open per
// level never runs out of descriptors however deep it goes. Links are never
// followed into: a link to a folder, and a folder that is another mount, are
// reported as faDirectory | faSymLink.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/Files.h"
#include "platform/linux/PathOpen.h"

namespace platform {

struct FindData {
  struct Entry {
    std::size_t offset;
    std::size_t length;
    int attr;
  };
  std::string names;  // every delivered name, back to back
  std::vector<Entry> entries;
  std::size_t next = 0;
  int endError = ENOENT;  // what FindNext reports after the last entry
};

namespace {

using linux_fs::OpenPath;
using linux_fs::UniqueFd;

// The attributes a listing's mask can leave out; other bits never exclude.
constexpr int kSelectableAttributes = faHidden | faSysFile | faVolumeID | faDirectory;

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

constexpr int kNoFollow = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

bool StatAt(int folderFd, const char* name, int flags, unsigned mask, struct statx& sx) {
  return ::statx(folderFd, name, flags | AT_NO_AUTOMOUNT, mask, &sx) == 0;
}

// Only folders and links need a stat: a folder for its mount, a link for
// what it leads to. Other entries are classified by their d_type alone.
int AttributesOf(int folderFd, const dirent& entry, const MountIdentity& folderMount) {
  const char* name = entry.d_name;
  int attr = name[0] == '.' ? faHidden : 0;
  unsigned char type = entry.d_type;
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

// "*" and "*.*" select every entry, whatever its name holds; any other mask
// is a wildcard pattern matched ignoring letter case.
bool MaskSelectsAll(const std::string& mask) { return mask == "*" || mask == "*.*"; }

// Reads the folder's entries that the mask and attributes select into data.
// 0, or the error that kept the folder from being listed.
int ReadListing(const std::string& folder, const std::string& mask, int attributes, FindData& data) {
  UniqueFd fd = OpenPath(folder, O_RDONLY | O_DIRECTORY);
  if (!fd.Valid()) return errno;
  struct statx self;
  if (!StatAt(fd.Get(), "", AT_EMPTY_PATH, STATX_MNT_ID, self)) return errno;
  const MountIdentity folderMount(self);

  DIR* dir = ::fdopendir(fd.Get());
  if (dir == nullptr) return errno;
  fd.Release();
  const int folderFd = ::dirfd(dir);
  const bool all = MaskSelectsAll(mask);
  const int excluded = kSelectableAttributes & ~attributes;

  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!all && ::fnmatch(mask.c_str(), name, FNM_CASEFOLD) != 0) continue;
    int attr = IsDotOrDotDot(name) ? faDirectory : AttributesOf(folderFd, *entry, folderMount);
    if ((attr & excluded) == 0) {
      std::size_t length = std::char_traits<char>::length(name);
      data.entries.push_back({data.names.size(), length, attr});
      data.names.append(name, length);
    }
    errno = 0;
  }
  if (errno != 0) data.endError = errno;
  ::closedir(dir);
  return 0;
}

// Delivers the next entry into rec; 0, or the error that ends the listing.
int Deliver(TSearchRec& rec) {
  FindData& data = *rec.Handle;
  if (data.next >= data.entries.size()) return data.endError;
  const FindData::Entry& entry = data.entries[data.next++];
  rec.Name.assign(data.names, entry.offset, entry.length);
  rec.Attr = entry.attr;
  return 0;
}

bool IsFileAt(int folderFd, const char* name) {
  struct stat st;
  return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int FindFirst(const std::string& pattern, int attributes, TSearchRec& rec) {
  rec.Handle.reset();
  linux_fs::PathSplit split = linux_fs::SplitLastComponent(pattern);
  auto data = std::make_shared<FindData>();
  if (int error = ReadListing(split.folder, split.name, attributes, *data); error != 0) return error;
  rec.Handle = std::move(data);
  int result = Deliver(rec);
  if (result != 0) rec.Handle.reset();
  return result;
}

int FindNext(TSearchRec& rec) {
  if (!rec.Handle) return EBADF;
  return Deliver(rec);
}

void FindClose(TSearchRec& rec) { rec.Handle.reset(); }

bool FileExists(const std::string& fileName) {
  linux_fs::PathSplit split = linux_fs::SplitLastComponent(fileName);
  if (split.name.empty()) return false;
  UniqueFd folder = OpenPath(split.folder, O_RDONLY | O_DIRECTORY);
  if (!folder.Valid()) return false;
  if (IsFileAt(folder.Get(), split.name.c_str())) return true;

  DIR* dir = ::fdopendir(folder.Get());
  if (dir == nullptr) return false;
  folder.Release();
  const std::string wanted = AnsiUpperCase(split.name);
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (AnsiUpperCase(entry->d_name) == wanted && IsFileAt(::dirfd(dir), entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace platform
