// Mapping a prefix's Windows path to a Linux folder (see WinePath.h).
#include "platform/linux/sys/WinePath.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/linux/sys/FolderRead.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform::linux_wine {

namespace {

using linux_fs::UniqueFd;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The components of the path after "X:", with "." dropped and ".." taking
// away the component before it (at the root it stays at the root).
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> components;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view component = path.substr(at, end - at);
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    at = end + 1;
  }
  return components;
}

UniqueFd OpenFolderAt(int folderFd, const std::string& name) {
  return UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
}

// A folder in an open folder, open, and its name as it is on the disk.
struct Found {
  UniqueFd fd;
  std::string name;
};

// The folder in the open folder that is called name, or, where none is, the
// first in byte order whose name differs from it only in ASCII letter case;
// nullopt when there is neither.
std::optional<Found> FolderNamed(int folderFd, std::string_view name) {
  Found exact{OpenFolderAt(folderFd, std::string(name)), std::string(name)};
  if (exact.fd.Valid()) return exact;
  if (errno != ENOENT) return std::nullopt;
  FolderListing listing;
  if (linux_fs::ReadFolder(folderFd, nullptr, nullptr, listing) < 0) return std::nullopt;
  const std::string wanted = AnsiUpperCase(name);
  std::optional<std::string> match;
  for (const FolderListing::Entry& entry : listing.entries) {
    const std::string_view candidate = listing.Name(entry);
    if ((entry.attr & faDirectory) != 0 && AnsiUpperCase(candidate) == wanted &&
        (!match || candidate < *match))
      match = std::string(candidate);
  }
  if (!match) return std::nullopt;
  Found found{OpenFolderAt(folderFd, *match), *match};
  if (!found.fd.Valid()) return std::nullopt;
  return found;
}

// The drive's folder with every link on the way resolved, or nullopt when
// the drive has no link or it leads to no folder.
std::optional<std::string> DriveFolder(const std::string& prefix, char letter) {
  const char lower = static_cast<char>(letter | 0x20);
  const std::string link = prefix + "/dosdevices/" + lower + ":";
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(link.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::string> LinuxFolder(const std::string& prefix, std::string_view windowsPath) {
  if (windowsPath.size() < 3 || !IsDriveLetter(windowsPath[0]) || windowsPath[1] != ':' ||
      !IsSeparator(windowsPath[2]))
    return std::nullopt;
  std::optional<std::string> folder = DriveFolder(prefix, windowsPath[0]);
  if (!folder) return std::nullopt;
  UniqueFd fd = linux_fs::OpenPath(*folder, O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (!fd.Valid()) return std::nullopt;
  for (std::string_view component : Components(windowsPath.substr(3))) {
    std::optional<Found> found = FolderNamed(fd.Get(), component);
    if (!found) return std::nullopt;
    fd = std::move(found->fd);
    if (folder->back() != '/') *folder += '/';
    *folder += found->name;
  }
  if (folder->back() != '/') *folder += '/';
  return folder;
}

}  // namespace platform::linux_wine
