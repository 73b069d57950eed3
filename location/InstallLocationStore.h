// The per-user record of the game's install folder: value "GameDir" of
// section "LVNRA" under the key "Software\Morvane". Each read or write uses
// a store object of its own; nothing is cached.
#pragma once

#include <string>

namespace location {

inline constexpr char kStoreKey[] = "Software\\Morvane";
inline constexpr char kStoreSection[] = "LVNRA";
inline constexpr char kGameDirValue[] = "GameDir";

// The recorded value (folder plus trailing separator), or "" when absent.
std::string ReadGameDir();
// Records folder followed by one separator, whatever folder ends with.
void WriteGameDir(const std::string& folder);

}  // namespace location
