/*
 * Joins a folder and a name, adding a separator only where one is needed.
 */
#include "platform/PathJoin.h"

#include "platform/Files.h"

namespace platform {

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder gives the bare name, and a root keeps its single separator: "/" and "a" give
  // "/a".
  if (!folder.empty() && !IsPathSeparator(folder.back())) joined += PathDelim;
  return joined.append(name);
}

}  // namespace platform
