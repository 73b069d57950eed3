// Where a path leads: the folder that holds the file, open, and the file's
// name in it. Every link is followed by the kernel, never read by this
// program, so the kernel's rules for links (fs.protected_symlinks) apply;
// the folders are opened as their owners would open them (OwnerRights.h).
// Paths of any length are reached, and every later step works relative to
// the open folder, so a folder renamed meanwhile is never confused with
// another.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/linux/sys/OwnerRights.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform::linux_fs {

struct FilePlace {
  UniqueFd folder;   // an O_PATH descriptor of the folder
  std::string name;  // the file's name in it
  bool exists = false;
  struct stat info {};  // what the name leads to, when it exists (never a link)
};

// The place of path's file. A name that is a link to a regular file gives
// the place of the file the kernel opens through it; a link to a name that
// does not exist yet makes that file, empty, through the link (as opening
// it for writing would), so that it is replaced as any other. A name that
// leads to no regular file (a device, a FIFO, a folder) is given as it is,
// with what it leads to in info. nullopt with errno set when the folder
// cannot be reached, the kernel refuses a link, the file a link leads to
// lies at a path the kernel cannot name (4096 bytes or more), or the path
// names no file (a trailing "/").
std::optional<FilePlace> FindFilePlace(const std::string& path, FolderOwnerRights& rights);

}  // namespace platform::linux_fs
