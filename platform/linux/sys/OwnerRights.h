// Acting for a folder's owner. Where the process runs as root and writes in
// a folder of another user (root with a user's HOME, as sudo -E and su -p
// leave it; root updating a game in a user's folder; root packing into a
// user's folder), the calling thread does that folder's file operations
// with that user's rights, the way sudoedit edits a user's file: its
// file-system user id becomes the owner's, and its group ids those of the
// owner's account (primary and supplementary), so the kernel lets a link
// lead only where that user could write, makes what is created that user's,
// and checks every permission, set-id bits included, as for that user.
// Whose rights: the owner of the first folder on the path, walked from its
// start, that is not root's; a root folder further down (where the user's
// link leads) never raises them again. The account's groups, not the
// folder's group, because they are what that user's own programs would
// have; an owner with no account entry has no known groups, so nothing is
// done in their folder.
//
// Only the calling thread changes: setfsuid, setfsgid and the setgroups
// system call are per thread in the kernel (the C library's setgroups would
// change every thread, so the system call is made directly). Once lowered,
// the rights stay lowered until the object goes, which restores the
// thread's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/linux/sys/PathOpen.h"

namespace platform::linux_fs {

class FolderOwnerRights {
 public:
  FolderOwnerRights() = default;
  ~FolderOwnerRights();
  FolderOwnerRights(const FolderOwnerRights&) = delete;
  FolderOwnerRights& operator=(const FolderOwnerRights&) = delete;

  // Called with each folder a path leads through, from its start down: the
  // first folder of another user's while the thread acts as root makes the
  // thread act as that folder's owner from then on. False (errno EPERM) when
  // that owner's rights cannot be had (no account of theirs): nothing may
  // then be done there.
  bool Enter(int folderFd);

 private:
  bool acting_ = false;
  uid_t savedUid_ = 0;
  gid_t savedGid_ = 0;
  std::vector<gid_t> savedGroups_;
};

enum class MissingFolders { kFail, kCreate };

// Opens folder (O_PATH) one component at a time from its start (the root or
// the working folder), each component with the rights that rights has taken
// on by then, so that every link on the way is followed by the kernel
// (fs.protected_symlinks applies) as the folder's owner would follow it.
// With kCreate, missing folders are made (mode 0700) as that owner. Paths of
// any length. An invalid descriptor with errno set when it fails.
UniqueFd OpenFolderAsOwner(const std::string& folder, FolderOwnerRights& rights,
                           MissingFolders missing = MissingFolders::kFail);

// The file-system user and group ids the calling thread acts with now.
uid_t ActingUid();
gid_t ActingGid();

}  // namespace platform::linux_fs
