// Which mounted file systems are fixed disks to search: the classification
// of a mount table (the text of /proc/self/mountinfo) with the facts the
// system gives about each mount's device. Kept free of system calls so that
// tables of other machines can be classified as well.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_mounts {

// One line of mountinfo, with its escapes (\040 and the like) undone.
struct MountEntry {
  unsigned devMajor = 0;
  unsigned devMinor = 0;
  std::string root;  // the folder of the file system mounted here
  std::string mountPoint;
  std::string fsType;
  std::string source;
};

std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The block device that holds a mounted file system.
struct BlockDevice {
  std::string kernelName;  // as the kernel names it: "sda1", "nvme0n1p2", "loop3", "sr0", "dm-0"
  bool removable = false;  // removable media (the disk's flag, or a memory card)
};

struct MountFacts {
  // The block device behind a mount; nullopt when there is none.
  std::function<std::optional<BlockDevice>(const MountEntry&)> deviceOf;
  // Whether the mount point is a folder (files can be mounted as well).
  std::function<bool(const std::string& mountPoint)> isFolder;
};

// The roots of the local disk file systems, in mount-point order, each with
// one trailing "/" ("/" stays "/"). Skipped: removable, optical, loop, RAM
// and network block devices, network and FUSE file systems other than
// fuseblk, file systems without a device (pseudo ones such as proc and
// tmpfs), except the disk-backed overlay and zfs, mounts hidden by a later
// mount on the same point, mount points that are not folders, and mounts
// whose content a walk of another root reaches already: the same device with
// its folder inside the other's (a bind mount of a folder, or of the whole
// disk, under a root), the first in mount-point order kept of equal ones.
std::vector<std::string> FixedDiskRoots(std::string_view mountInfo, const MountFacts& facts);

// Every mount point of a mount table, by the folder that holds it, so that a
// listing knows which of its entries are other mounts without looking at
// them (looking at a dead network mount never returns).
class MountPointIndex {
 public:
  explicit MountPointIndex(const std::vector<MountEntry>& entries);

  // The names in folder (a whole path without a trailing "/", "/" for the
  // root) that are mount points; null when there are none.
  const std::set<std::string, std::less<>>* NamesIn(std::string_view folder) const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> byFolder_;
};

}  // namespace platform::linux_mounts
