// The folder picker's path arithmetic (see SelectDirPath.h).
#include "platform/shared/gui/SelectDirPath.h"

#include "platform/Files.h"
#include "platform/PathJoin.h"

namespace platform::select_dir {

namespace {

// The length of the root at the start of path: "/" on Linux; "X:\" (or the
// drive-relative "X:", taken from that drive's root) or a lone separator on
// Windows. 0 when path is relative.
std::size_t RootLength(std::string_view path) {
#ifdef _WIN32
  const bool letter =
      path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
  if (letter) return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
#endif
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

// The root in its one spelling: "/" or "X:\".
std::string RootText(std::string_view root) {
  if (root.size() <= 1) return root.empty() ? std::string() : std::string(1, PathDelim);
  return std::string(root.substr(0, 2)) + PathDelim;
}

void AddNames(FolderPath& path, std::string_view text) {
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = start;
    while (end < text.size() && !IsPathSeparator(text[end])) ++end;
    const std::string_view name = text.substr(start, end - start);
    if (name == "..") {
      if (!path.names.empty()) path.names.pop_back();
    } else if (!name.empty() && name != ".") {
      path.names.emplace_back(name);
    }
    start = end + 1;
  }
}

}  // namespace

FolderPath Split(std::string_view path) {
  const std::size_t root = RootLength(path);
  FolderPath split{RootText(path.substr(0, root)), {}};
  AddNames(split, path.substr(root));
  return split;
}

std::string Join(const FolderPath& path) {
  std::string text = path.root;
  for (const std::string& name : path.names) text = JoinPath(text, name);
  return text;
}

std::string Resolve(const std::string& base, std::string_view typed) {
  const std::size_t root = RootLength(typed);
  FolderPath path = root == 0
                        ? Split(base)
                        : FolderPath{root == 1 ? Split(base).root : RootText(typed.substr(0, root)), {}};
  AddNames(path, typed.substr(root));
  return Join(path);
}

}  // namespace platform::select_dir
