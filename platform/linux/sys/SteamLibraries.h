// The Steam library folders that Steam lists in its libraryfolders.vdf, a
// text of quoted keys and values and braced blocks:
//   "libraryfolders" { "0" { "path" "/home/u/.local/share/Steam" ... } "1" { ... } }
// Older clients wrote each library as a numbered value of the outer block:
//   "LibraryFolders" { "TimeNextStatsReport" "..." "1" "/mnt/games/Steam" }
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_wine {

// The libraries' folders in the order the file lists them; what a truncated
// or malformed file holds before the fault.
std::vector<std::string> SteamLibraryFolders(std::string_view vdfText);

}  // namespace platform::linux_wine
