// Finding a user's Wine prefixes (see WinePrefixes.h).
#include "platform/linux/sys/WinePrefixes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "platform/Files.h"
#include "platform/linux/sys/BoundedRead.h"
#include "platform/linux/sys/FolderRead.h"
#include "platform/linux/sys/PathOpen.h"
#include "platform/linux/sys/SteamLibraries.h"

namespace platform::linux_wine {

namespace {

using linux_fs::UniqueFd;

// Steam's list of libraries is small; a larger file is not read.
constexpr std::size_t kMaxLibraryListSize = 1 << 20;

// The names of the folders in folder, shorter names first and names of one
// length by their bytes, so that Proton's numbered ids come by their value.
std::vector<std::string> SubfolderNames(const std::string& folder) {
  std::vector<std::string> names;
  UniqueFd fd = linux_fs::OpenPath(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY);
  FolderListing listing;
  if (!fd.Valid() || linux_fs::ReadFolder(fd.Get(), nullptr, nullptr, listing) < 0) return names;
  for (const FolderListing::Entry& entry : listing.entries) {
    if ((entry.attr & faDirectory) != 0) names.emplace_back(listing.Name(entry));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::pair(a.size(), a) < std::pair(b.size(), b);
  });
  return names;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  UniqueFd fd = linux_fs::OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd.Valid()) return std::nullopt;
  return linux_fs::ReadRegularFile(fd.Get(), kMaxLibraryListSize);
}

// The Steam libraries, each once: the Steam folders and what their lists name.
std::vector<std::string> SteamLibraries(const std::string& home) {
  std::vector<std::string> named;
  for (const char* steam : {"/.local/share/Steam", "/.steam/steam"}) {
    named.push_back(home + steam);
    if (std::optional<std::string> list = ReadSmallFile(home + steam + "/steamapps/libraryfolders.vdf")) {
      for (std::string& folder : SteamLibraryFolders(*list)) named.push_back(std::move(folder));
    }
  }
  std::vector<std::string> libraries;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (std::string& folder : named) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second)
      libraries.push_back(std::move(folder));
  }
  return libraries;
}

}  // namespace

std::vector<std::string> CandidatePrefixes(const std::string& home, const char* winePrefix) {
  std::vector<std::string> prefixes;
  if (winePrefix != nullptr && winePrefix[0] == '/') prefixes.emplace_back(winePrefix);
  if (home.empty()) return prefixes;
  prefixes.push_back(home + "/.wine");
  for (const std::string& library : SteamLibraries(home)) {
    const std::string compatdata = library + "/steamapps/compatdata/";
    for (const std::string& id : SubfolderNames(compatdata)) prefixes.push_back(compatdata + id + "/pfx");
  }
  const std::string bottles = home + "/.local/share/bottles/bottles/";
  for (const std::string& name : SubfolderNames(bottles)) prefixes.push_back(bottles + name);
  return prefixes;
}

}  // namespace platform::linux_wine
