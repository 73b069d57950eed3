// Stands in for the directory listing (FindFirst / FindNext / FindClose) and
// FileExists on Linux. A listing reads the whole folder when it starts and
// closes its descriptor at once, so a walk that holds one listing open per
// level never runs out of descriptors however deep it goes. Links are never
// followed into: a link to a folder, and a folder that is a mount point of the
// mount table, are reported as faDirectory | faLinkOrMount.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/sys/FolderRead.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform {

struct FindData {
  FolderListing listing;  // the entries the mask and attributes select
  std::size_t next = 0;
  int endError = ENOENT;  // what FindNext reports after the last entry
};

namespace {

using linux_fs::OpenPath;
using linux_fs::UniqueFd;

// The attributes a listing's mask can leave out; other bits never exclude.
constexpr int kSelectableAttributes = faHidden | faSysFile | faVolumeID | faDirectory;

// "*" and "*.*" select every entry, whatever its name holds; any other mask
// is a wildcard pattern matched ignoring letter case.
bool MaskSelectsAll(const std::string& mask) {
  return mask == "*" || mask == "*.*";
}

// Reads the folder's entries that the mask and attributes select into data,
// "." and ".." first. 0, or the error that kept the folder from being listed.
int ReadListing(const std::string& folder, const std::string& mask, int attributes, FindData& data) {
  UniqueFd fd = OpenPath(folder, O_RDONLY | O_DIRECTORY);
  if (!fd.Valid()) return errno;
  FolderListing all;
  const auto mountPoints = linux_fs::CurrentMountPoints();
  int error =
      linux_fs::ReadFolder(fd.Get(), mountPoints->NamesIn(linux_fs::PathOfFolder(fd.Get(), folder)), all);
  if (error < 0) return errno;
  if (error > 0) data.endError = error;

  const bool selectsAll = MaskSelectsAll(mask);
  const int excluded = kSelectableAttributes & ~attributes;
  auto select = [&](std::string_view name, int attr) {
    if ((attr & excluded) != 0) return;
    if (!selectsAll && ::fnmatch(mask.c_str(), std::string(name).c_str(), FNM_CASEFOLD) != 0) return;
    data.listing.Add(name, attr);
  };
  select(".", faDirectory);
  select("..", faDirectory);
  for (const FolderListing::Entry& entry : all.entries) select(all.Name(entry), entry.attr);
  return 0;
}

// Delivers the next entry into rec; 0, or the error that ends the listing.
int Deliver(TSearchRec& rec) {
  FindData& data = *rec.Handle;
  if (data.next >= data.listing.entries.size()) return data.endError;
  const FolderListing::Entry& entry = data.listing.entries[data.next++];
  rec.Name = data.listing.Name(entry);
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

void FindClose(TSearchRec& rec) {
  rec.Handle.reset();
}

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
