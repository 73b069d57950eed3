// Stands in for the folder chain and the listing by path of a walk on Linux.
// Each folder is opened from its parent's descriptor with O_NOFOLLOW, so a
// deep folder costs one openat however long its path. Only the innermost
// kOpenLevels folders keep their descriptors; when the walk leaves a folder
// whose parent's descriptor was closed, the parent is opened again as ".."
// of the folder being left (checked to be the same folder), or by its path.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/linux/FolderRead.h"
#include "platform/linux/PathOpen.h"

namespace platform {

namespace {

using linux_fs::OpenPath;
using linux_fs::UniqueFd;

constexpr std::size_t kOpenLevels = 16;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool SameFolder(int fd, const FolderStamp& expected) {
  FolderStamp now;
  return linux_fs::StampOf(fd, now) && now.identity[0] == expected.identity[0] &&
         now.identity[1] == expected.identity[1];
}

}  // namespace

struct FolderChainData {
  struct Level {
    UniqueFd fd;        // invalid once closed to bound the descriptors held
    FolderStamp stamp;  // as opened: which folder it is
  };
  std::vector<Level> levels;
};

FolderChain::FolderChain() : data_(std::make_unique<FolderChainData>()) {}
FolderChain::~FolderChain() = default;

bool FolderChain::Open(std::string_view folder, std::string_view name) {
  std::vector<FolderChainData::Level>& levels = data_->levels;
  UniqueFd fd;
  if (levels.empty()) {
    fd = OpenPath(std::string(folder), O_RDONLY | O_DIRECTORY);
  } else if (levels.back().fd.Valid()) {
    fd = UniqueFd(::openat(levels.back().fd.Get(), std::string(name).c_str(), kFolderFlags));
  }
  FolderStamp stamp;
  if (!fd.Valid() || !linux_fs::StampOf(fd.Get(), stamp)) return false;
  levels.push_back({std::move(fd), stamp});
  if (levels.size() > kOpenLevels) levels[levels.size() - 1 - kOpenLevels].fd = UniqueFd();
  return true;
}

void FolderChain::Leave(std::string_view outer) {
  std::vector<FolderChainData::Level>& levels = data_->levels;
  FolderChainData::Level inner = std::move(levels.back());
  levels.pop_back();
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
  return inner.fd.Valid() && linux_fs::ReadFolder(inner.fd.Get(), listing) >= 0;
}

bool ListFolder(const std::string& path, FolderListing& listing) {
  UniqueFd fd = OpenPath(path, kFolderFlags);
  return fd.Valid() && linux_fs::ReadFolder(fd.Get(), listing) >= 0;
}

}  // namespace platform
