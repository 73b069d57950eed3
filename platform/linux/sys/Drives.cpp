// Stands in for the drive letters and their types on Linux: the fixed disks
// are the local disk file systems of /proc/self/mountinfo, with the facts
// about their block devices read from /sys/dev/block.
#include "platform/Drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/linux/sys/MountTable.h"

namespace platform {

namespace {

using linux_mounts::BlockDevice;
using linux_mounts::MountEntry;

std::optional<std::string> ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FirstLine(const std::string& path) {
  std::string text = ReadFileText(path).value_or("");
  return text.substr(0, text.find('\n'));
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

std::optional<BlockDevice> BlockDeviceOf(unsigned major, unsigned minor) {
  std::string node = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  char target[4096];
  ssize_t length = ::readlink(node.c_str(), target, sizeof target - 1);
  if (length <= 0) return std::nullopt;
  std::string link(target, static_cast<std::size_t>(length));

  BlockDevice device;
  device.kernelName = link.substr(link.rfind('/') + 1);
  // A partition's disk is the folder above it.
  std::string disk = Exists(node + "/partition") ? node + "/.." : node;
  device.removable = FirstLine(disk + "/removable") == "1" || FirstLine(disk + "/device/type") == "SD";
  return device;
}

// File systems such as btrfs report an anonymous device number in the
// mount table; their block device is then the one named as the source.
std::optional<BlockDevice> DeviceOf(const MountEntry& entry) {
  if (entry.devMajor != 0) return BlockDeviceOf(entry.devMajor, entry.devMinor);
  struct stat st;
  if (!entry.source.starts_with("/dev/") || ::stat(entry.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
    return std::nullopt;
  }
  return BlockDeviceOf(major(st.st_rdev), minor(st.st_rdev));
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> FixedDiskRoots() {
  std::string table = ReadFileText("/proc/self/mountinfo").value_or("");
  return linux_mounts::FixedDiskRoots(table, {DeviceOf, IsFolder});
}

}  // namespace platform
