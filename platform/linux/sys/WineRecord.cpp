// Reading a recorded folder from the user's Wine prefixes (see WineRecord.h).
#include "platform/linux/sys/WineRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/sys/BoundedRead.h"
#include "platform/linux/sys/PathOpen.h"
#include "platform/linux/sys/WinePath.h"
#include "platform/linux/sys/WinePrefixes.h"
#include "platform/linux/sys/WineRegistryFile.h"

namespace platform::linux_wine {

namespace {

using linux_fs::UniqueFd;

// A prefix's user.reg grows with what is installed in it; one larger than
// this is not read, so memory stays bounded whatever the file holds.
constexpr std::size_t kMaxUserRegistrySize = std::size_t{32} << 20;

bool OwnedByThisUser(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

// The text of the prefix's user.reg, or nullopt when it may not or cannot be read.
std::optional<std::string> UserRegistry(const std::string& prefix) {
  UniqueFd folder = linux_fs::OpenPath(prefix, O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (!folder.Valid() || !OwnedByThisUser(folder.Get())) return std::nullopt;
  UniqueFd file = linux_fs::OpenForReadingAt(folder.Get(), "user.reg");
  if (!file.Valid() || !OwnedByThisUser(file.Get())) return std::nullopt;
  return linux_fs::ReadRegularFile(file.Get(), kMaxUserRegistrySize);
}

}  // namespace

std::optional<std::string> RecordedFolder(const std::string& home, std::string_view keyPath,
                                          std::string_view section, std::string_view valueName) {
  const std::string key = std::string(keyPath) + "\\" + std::string(section);
  for (const std::string& prefix : CandidatePrefixes(home, std::getenv("WINEPREFIX"))) {
    std::optional<std::string> text = UserRegistry(prefix);
    if (!text) continue;
    std::optional<std::string> value = FindStringValue(*text, key, valueName);
    if (!value) continue;
    if (std::optional<std::string> folder = LinuxFolder(prefix, *value)) return folder;
  }
  return std::nullopt;
}

}  // namespace platform::linux_wine
