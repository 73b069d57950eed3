// What a walk does with each entry of a folder it lists: the rule a walk
// follows, given as well to the read-ahead that lists ahead by it.
#pragma once

#include <functional>
#include <string_view>

namespace location {

enum class EntryStep {
  kPass,   // looked at, nothing more
  kEnter,  // a folder to walk into
  kStop,   // the walk ends in this folder
};

using EntryRule = std::function<EntryStep(std::string_view name, int attr)>;

}  // namespace location
