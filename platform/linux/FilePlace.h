// Where a path leads once its symbolic links are followed: the folder that
// holds the file, open, and the file's name in it. Paths of any length are
// reached (long ones piece by piece), and every later step works relative to
// the open folder, so a folder renamed meanwhile is never confused with
// another.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/linux/PathOpen.h"

namespace platform::linux_fs {

struct FilePlace {
  UniqueFd folder;   // an O_PATH descriptor of the folder
  std::string name;  // the file's name in it
  bool exists = false;
  struct stat info {};  // the file's, when it exists (never a link)
};

// Follows the links of path (at most 40) to a file or to a name that does
// not exist yet. A path that leads to no regular file (a device, a FIFO, a
// folder) is given as it is, with what it leads to in info. nullopt with errno set when the folder cannot be
// reached, the links do not end, or the path names no file (a trailing "/").
std::optional<FilePlace> FindFilePlace(const std::string& path);

}  // namespace platform::linux_fs
