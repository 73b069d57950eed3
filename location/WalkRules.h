// What a walk does with each entry of a folder it lists: the rule the walk
// follows and that it gives to the read-ahead, which lists ahead by it.
#pragma once

#include <functional>
#include <string_view>

#include "location/MarkerSearch.h"
#include "platform/Files.h"

namespace location {

enum class EntryStep {
  kPass,   // looked at, nothing more
  kEnter,  // a folder to walk into
  kStop,   // the walk ends in this folder
};

using EntryRule = std::function<EntryStep(std::string_view name, int attr)>;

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
