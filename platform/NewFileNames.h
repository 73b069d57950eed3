// The names of the new files a whole-file replace writes beside its target
// (platform/ReplaceFile.h), the same on every system: "." + the target's
// name + "." + 16 hex digits + a mark no other program uses.
#pragma once

#include <string>

namespace platform {

inline constexpr char kNewFileMark[] = ".qrx-new";

// A fresh name for a new file beside target (a name without folder); a
// name taken already is met by asking again.
std::string MakeNewFileName(const std::string& target);

// Whether name is a new file's name for target.
bool IsNewFileName(const std::string& name, const std::string& target);

}  // namespace platform
