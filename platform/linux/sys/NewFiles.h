// The new files a replace writes beside its target: their names, their
// exclusive creation, and the clearing of those that killed writers left.
// Each writer holds an flock on its new file from its creation until it is
// renamed or removed, so a new file that can be locked is a leftover.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/linux/sys/PathOpen.h"

namespace platform::linux_fs {

struct NewFile {
  UniqueFd fd;       // open for writing, locked
  std::string name;  // in the target's folder
};

// Creates a new file for target in folder (a descriptor) with mode (less the
// umask), under a new file's name (platform/NewFileNames.h) no file has, and
// locks it. nullopt with errno set
// when the folder refuses.
std::optional<NewFile> CreateNewFile(int folder, const std::string& target, mode_t mode);

// Removes the new files for target in folder that no running writer holds.
void ClearLeftoverNewFiles(int folder, const std::string& target);

}  // namespace platform::linux_fs
