// What the marker search does with an entry, shared by the walk and by the
// read-ahead that follows the walk's order.
#pragma once

#include <string_view>

#include "location/MarkerSearch.h"
#include "platform/Files.h"

namespace location {

// A folder the walk enters: not one reached through a link or lying in
// another mounted file system (faDirectory | faSymLink).
inline bool IsFolder(int attr) {
  return (attr & platform::faDirectory) != 0;
}
inline bool IsEnteredFolder(int attr) {
  return IsFolder(attr) && (attr & platform::faSymLink) == 0;
}

inline bool IsMarker(std::string_view name) {
  // Upper-casing keeps the length, so other lengths can never match.
  return name.size() == sizeof(kMarkerFileName) - 1 && platform::AnsiUpperCase(name) == kMarkerFileName;
}

}  // namespace location
