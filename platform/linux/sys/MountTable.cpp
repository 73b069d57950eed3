// Classification of the Linux mount table into the fixed disks the search
// walks (see MountTable.h).
#include "platform/linux/sys/MountTable.h"

#include <algorithm>
#include <array>
#include <map>

namespace platform::linux_mounts {

namespace {

constexpr std::array<std::string_view, 12> kNetworkFileSystems = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "lustre", "9p", "coda"};
// File systems on local disks that have no single block device of their own.
constexpr std::array<std::string_view, 2> kDisklessLocalFileSystems = {"overlay", "zfs"};
// Kernel name prefixes of block devices that are not fixed disks: loop
// devices, RAM disks, compressed RAM, optical drives, network block devices.
constexpr std::array<std::string_view, 5> kNotDiskDevices = {"loop", "ram", "zram", "sr", "nbd"};

template <std::size_t N>
bool OneOf(std::string_view value, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

template <std::size_t N>
bool StartsWithOneOf(std::string_view value, const std::array<std::string_view, N>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return value.starts_with(p); });
}

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// mountinfo writes space, tab, newline and backslash as \ and three octal digits.
std::string Unescape(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool ParseDevice(std::string_view field, unsigned& major, unsigned& minor) {
  std::size_t colon = field.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == field.size()) return false;
  auto number = [](std::string_view digits, unsigned& out) {
    out = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
  };
  return number(field.substr(0, colon), major) && number(field.substr(colon + 1), minor);
}

// "id parent major:minor root mount-point options [optional...] - type source super-options"
std::optional<MountEntry> ParseLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  auto separator = std::find(fields.begin(), fields.end(), "-");
  if (fields.size() < 6 || separator - fields.begin() < 6 || fields.end() - separator < 3)
    return std::nullopt;
  MountEntry entry;
  if (!ParseDevice(fields[2], entry.devMajor, entry.devMinor)) return std::nullopt;
  entry.root = Unescape(fields[3]);
  entry.mountPoint = Unescape(fields[4]);
  entry.fsType = Unescape(separator[1]);
  entry.source = Unescape(separator[2]);
  return entry;
}

bool IsFixedDisk(const MountEntry& entry, const MountFacts& facts) {
  std::string_view type = entry.fsType;
  if (OneOf(type, kNetworkFileSystems)) return false;
  if (type == "fuse" || type.starts_with("fuse.")) return false;  // fuseblk is a disk
  if (OneOf(type, kDisklessLocalFileSystems)) return true;
  std::optional<BlockDevice> device = facts.deviceOf(entry);
  return device && !device->removable && !StartsWithOneOf(device->kernelName, kNotDiskDevices);
}

// Whether inner is outer or a folder below it.
bool PathWithin(std::string_view inner, std::string_view outer) {
  if (outer == "/") return inner.starts_with('/');
  return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// Whether the walk of root reaches the content of mount: the same device,
// with mount's folder inside root's; of two equal ones the later reaches it.
bool ReachedThrough(const MountEntry& mount, const MountEntry& root) {
  if (mount.devMajor != root.devMajor || mount.devMinor != root.devMinor) return false;
  if (!PathWithin(mount.root, root.root)) return false;
  return mount.root != root.root || root.mountPoint < mount.mountPoint;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (std::optional<MountEntry> entry = ParseLine(text.substr(start, end - start)))
      entries.push_back(*entry);
    start = end + 1;
  }
  return entries;
}

std::vector<std::string> FixedDiskRoots(std::string_view mountInfo, const MountFacts& facts) {
  // A later mount on the same point hides the earlier ones; the map also
  // puts the mount points in order.
  std::map<std::string, MountEntry> visible;
  for (MountEntry& entry : ParseMountInfo(mountInfo)) visible[entry.mountPoint] = std::move(entry);

  std::vector<const MountEntry*> disks;
  for (const auto& [mountPoint, entry] : visible) {
    if (IsFixedDisk(entry, facts) && facts.isFolder(mountPoint)) disks.push_back(&entry);
  }
  std::vector<std::string> roots;
  for (const MountEntry* disk : disks) {
    if (std::any_of(disks.begin(), disks.end(), [&](const MountEntry* other) {
          return other != disk && ReachedThrough(*disk, *other);
        })) {
      continue;
    }
    const std::string& mountPoint = disk->mountPoint;
    roots.push_back(mountPoint.ends_with('/') ? mountPoint : mountPoint + "/");
  }
  return roots;
}

MountPointIndex::MountPointIndex(const std::vector<MountEntry>& entries) {
  for (const MountEntry& entry : entries) {
    const std::string& point = entry.mountPoint;
    const std::size_t slash = point.rfind('/');
    if (slash == std::string::npos || slash + 1 == point.size()) continue;  // "/" itself
    byFolder_[slash == 0 ? "/" : point.substr(0, slash)].insert(point.substr(slash + 1));
  }
}

const std::set<std::string, std::less<>>* MountPointIndex::NamesIn(std::string_view folder) const {
  auto found = byFolder_.find(folder);
  return found == byFolder_.end() ? nullptr : &found->second;
}

}  // namespace platform::linux_mounts
