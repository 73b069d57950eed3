// Where a Windows path of a Wine prefix is on Linux, found as Wine finds it:
// the drive letter through the prefix's link dosdevices/<letter>: ("c:" leads
// to ../drive_c, other letters wherever their links lead), then each
// component of the path in turn, taken as written where a folder of that
// name exists and otherwise matched without regard to ASCII letter case, as
// Windows names are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_wine {

// The Linux folder that windowsPath ("C:\Games\Title\", "\" or "/" between
// components, doubled separators allowed, "." and ".." taken as Windows
// takes them) names in the prefix, with the drive's link resolved and ending
// in one "/"; nullopt when the path has no drive letter, the drive has no
// link, or a component names no folder.
std::optional<std::string> LinuxFolder(const std::string& prefix, std::string_view windowsPath);

}  // namespace platform::linux_wine
