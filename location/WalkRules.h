// The marker search's rule for the entries of a folder: the walk follows
// it, and gives it to the read-ahead.
#pragma once

#include <string_view>

#include "location/EntryRule.h"
#include "location/MarkerSearch.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace location {

inline bool IsMarker(std::string_view name) {
  // Upper-casing keeps the length, so other lengths can never match.
  return name.size() == sizeof(kMarkerFileName) - 1 && platform::AnsiUpperCase(name) == kMarkerFileName;
}

// The marker search's rule: folders are entered unless reached through a
// link or lying in another mounted file system; a file named like the
// marker, in any letter case, ends the walk.
inline EntryStep MarkerRule(std::string_view name, int attr) {
  if ((attr & platform::faDirectory) != 0) {
    return (attr & platform::faLinkOrMount) == 0 ? EntryStep::kEnter : EntryStep::kPass;
  }
  return IsMarker(name) ? EntryStep::kStop : EntryStep::kPass;
}

}  // namespace location
