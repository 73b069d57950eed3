// The attribute bits and the times of a listed entry on Windows, shared by
// the listing functions, the walk's folder reading and the clearing of new
// files. A folder reached through a link (a name-surrogate reparse point:
// symbolic link or junction) carries faLinkOrMount as well, so the walk does
// not enter it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

int FindEntryAttributes(const WIN32_FIND_DATAW& entry);

// A file time as one count of 100 ns ticks.
inline std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace platform
