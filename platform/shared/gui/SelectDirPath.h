// The folder picker's path arithmetic on the system's path text: a root
// ("/" on Linux, "C:\" on Windows) and the names below it. Names are taken
// byte for byte: nothing is trimmed, converted or folded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::select_dir {

struct FolderPath {
  std::string root;                // empty for a path that is not absolute
  std::vector<std::string> names;  // without "." or empty names
};

// Splits path at its separators; "." names and empty ones are dropped, ".."
// takes back the name before it (never the root).
FolderPath Split(std::string_view path);
// The root followed by the names, one separator between them, none after.
std::string Join(const FolderPath& path);
// typed taken relative to base (an absolute folder): an absolute typed path
// stands on its own, "\x" on Windows starts at base's drive root.
std::string Resolve(const std::string& base, std::string_view typed);

}  // namespace platform::select_dir
