// A value that a Windows program's installation recorded under the current
// user's registry key in one of the user's Wine prefixes (WinePrefixes.h),
// read as the folder it names on Linux (WinePath.h). The prefixes are only
// read, never written: their registry files belong to the wineserver.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_wine {

// The Linux folder, ending in "/", that value valueName of key
// "<keyPath>\<section>" names in the first prefix whose record names a
// folder that exists; nullopt when none does. A prefix is read only where
// the folder and its user.reg belong to the process's effective user, so a
// run as root with another user's HOME reads none of that user's prefixes;
// user.reg is read only when it is a regular file (no link followed, never
// blocking) of at most 32 MiB.
std::optional<std::string> RecordedFolder(const std::string& home, std::string_view keyPath,
                                          std::string_view section, std::string_view valueName);

}  // namespace platform::linux_wine
