// Replacing a whole file, shared by the update, the settings store and the
// packer's output. Two ways, each with its own guarantee:
// - the atomic way, taken wherever the folder allows a new file: the bytes
//   go to a new file beside the target, written through to the disk, which
//   then takes the target's place in one step, so a crash, a kill or a full
//   disk leaves the old file or the new one, never a mix;
// - in place, taken only with writeInPlaceWhereFolderRefuses and only where
//   the atomic way is impossible (the folder allows no new file, the target
//   itself is writable): the target's whole new size is reserved first, so a
//   full disk fails before a byte changes, but a crash or a kill during the
//   write can leave a mix of new bytes, old bytes and zeros where it grew.
//
// One set of rules on every system:
// - links are followed by the system, as for any program (on Linux the
//   kernel's fs.protected_symlinks applies), and the file they lead to is
//   replaced;
// - on Linux, where root writes in another user's folder, it writes with
//   that user's rights (platform/linux/sys/OwnerRights.h), so links lead only
//   where that user could write and new files are theirs;
// - only a regular file is replaced; another kind (device, FIFO, socket)
//   fails, or with writeIntoOtherKinds is written into directly;
// - an existing target must be one the process may open for writing;
// - the replacement keeps the old file's owner, group and mode where the
//   process may set them, and never a set-id bit for another owner;
// - new files get a name only this program uses (NewFileNames.h) and are
//   created exclusively; a writer holds its new file locked until it is
//   renamed, and a writer clears only leftovers of killed writers, which no
//   one holds.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct ReplaceRules {
  // A target that is no regular file is written into, as a shell's
  // redirection would (an output of /dev/null or /dev/stdout); otherwise it
  // fails and is left alone.
  bool writeIntoOtherKinds = false;
  // Where the folder allows no new file but the target itself is writable,
  // the target is written in place after its whole size is reserved (no
  // longer all or nothing: see above).
  bool writeInPlaceWhereFolderRefuses = false;
};

struct ReplaceOutcome {
  enum class Failure {
    kNone,
    kCreate,  // the target could not be opened or its replacement not made
    kWrite,   // writing the bytes failed (for example, the disk is full)
  };
  Failure failure = Failure::kNone;
  int error = 0;  // the system's error code (errno, or GetLastError on Windows)

  bool Failed() const { return failure != Failure::kNone; }
};

ReplaceOutcome ReplaceWholeFile(const std::string& path, const void* data, std::size_t size,
                                const ReplaceRules& rules);

}  // namespace platform
