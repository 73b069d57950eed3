// Stands in for the folder chain and the open folders of a walk on Linux.
// Each folder is opened from its parent's descriptor (OpenChildFolder: no
// link followed, no other mount entered), so a deep folder costs one openat2
// however long its path. Only the innermost kOpenLevels folders keep their
// descriptors; when the walk leaves a folder whose parent's descriptor was
// closed, the parent is opened again as ".." of the folder being left
// (checked to be the same folder), or by its path. Every folder knows its
// whole path and the mount points of the mount table read when the root was
// opened, so a listing never looks at another mount.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/linux/sys/FolderRead.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform {

namespace {

using linux_fs::OpenPath;
using linux_fs::UniqueFd;
using MountPoints = std::shared_ptr<const linux_mounts::MountPointIndex>;

constexpr std::size_t kOpenLevels = 16;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool SameFolder(int fd, const FolderStamp& expected) {
  FolderStamp now;
  return linux_fs::StampOf(fd, now) && now.identity[0] == expected.identity[0] &&
         now.identity[1] == expected.identity[1];
}

bool Read(int fd, std::string_view path, const MountPoints& mounts, LinkNames lookThrough,
          FolderListing& listing) {
  return linux_fs::ReadFolder(fd, mounts->NamesIn(path), lookThrough, listing) >= 0;
}

}  // namespace

struct OpenFolderData {
  UniqueFd fd;
  std::string path;
  MountPoints mounts;
  LinkNames lookThrough;
};

OpenFolder::OpenFolder() = default;
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;

OpenFolder OpenFolder::Child(std::string_view name) const {
  OpenFolder child;
  UniqueFd fd = linux_fs::OpenChildFolder(data_->fd.Get(), name);
  if (fd.Valid()) {
    child.data_.reset(new OpenFolderData{std::move(fd), data_->path, data_->mounts, data_->lookThrough});
    linux_fs::AppendName(child.data_->path, name);
  }
  return child;
}

bool OpenFolder::Read(FolderListing& listing) const {
  return platform::Read(data_->fd.Get(), data_->path, data_->mounts, data_->lookThrough, listing);
}

struct FolderChainData {
  struct Level {
    UniqueFd fd;        // invalid once closed to bound the descriptors held
    FolderStamp stamp;  // as opened: which folder it is
  };
  std::vector<Level> levels;
  // The innermost folder's whole path, as the kernel resolves it, and where
  // each level's path ends in it.
  std::string path;
  std::vector<std::size_t> pathEnds;
  MountPoints mounts;
  LinkNames lookThrough = nullptr;
};

FolderChain::FolderChain() : data_(std::make_unique<FolderChainData>()) {}
FolderChain::FolderChain(LinkNames lookThrough) : FolderChain() {
  data_->lookThrough = lookThrough;
}
FolderChain::~FolderChain() = default;

bool FolderChain::Open(std::string_view folder, std::string_view name) {
  std::vector<FolderChainData::Level>& levels = data_->levels;
  UniqueFd fd;
  if (levels.empty()) {
    fd = OpenPath(std::string(folder), O_RDONLY | O_DIRECTORY);
  } else if (levels.back().fd.Valid()) {
    fd = linux_fs::OpenChildFolder(levels.back().fd.Get(), name);
  }
  FolderStamp stamp;
  if (!fd.Valid() || !linux_fs::StampOf(fd.Get(), stamp)) return false;
  if (levels.empty()) {
    data_->path = linux_fs::PathOfFolder(fd.Get(), folder);
    data_->mounts = linux_fs::CurrentMountPoints();
  } else {
    linux_fs::AppendName(data_->path, name);
  }
  data_->pathEnds.push_back(data_->path.size());
  levels.push_back({std::move(fd), stamp});
  if (levels.size() > kOpenLevels) levels[levels.size() - 1 - kOpenLevels].fd = UniqueFd();
  return true;
}

void FolderChain::Leave(std::string_view outer) {
  std::vector<FolderChainData::Level>& levels = data_->levels;
  FolderChainData::Level inner = std::move(levels.back());
  levels.pop_back();
  data_->pathEnds.pop_back();
  if (!data_->pathEnds.empty()) data_->path.resize(data_->pathEnds.back());
  if (levels.empty() || levels.back().fd.Valid()) return;
  FolderChainData::Level& parent = levels.back();
  if (inner.fd.Valid()) {
    UniqueFd up(::openat(inner.fd.Get(), "..", kFolderFlags));
    if (up.Valid() && SameFolder(up.Get(), parent.stamp)) {
      parent.fd = std::move(up);
      return;
    }
  }
  // The folder was moved meanwhile: its parent is reached by its text.
  UniqueFd byPath = OpenPath(std::string(outer), kFolderFlags);
  if (byPath.Valid() && SameFolder(byPath.Get(), parent.stamp)) parent.fd = std::move(byPath);
}

bool FolderChain::Stamp(FolderStamp& stamp) const {
  const FolderChainData::Level& inner = data_->levels.back();
  return inner.fd.Valid() && linux_fs::StampOf(inner.fd.Get(), stamp);
}

bool FolderChain::Read(FolderListing& listing) {
  const FolderChainData::Level& inner = data_->levels.back();
  return inner.fd.Valid() &&
         platform::Read(inner.fd.Get(), data_->path, data_->mounts, data_->lookThrough, listing);
}

OpenFolder FolderChain::Innermost() const {
  OpenFolder folder;
  const FolderChainData::Level& inner = data_->levels.back();
  if (!inner.fd.Valid()) return folder;
  UniqueFd fd(::fcntl(inner.fd.Get(), F_DUPFD_CLOEXEC, 0));
  if (fd.Valid())
    folder.data_.reset(new OpenFolderData{std::move(fd), data_->path, data_->mounts, data_->lookThrough});
  return folder;
}

}  // namespace platform
