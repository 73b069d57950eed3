// A listed entry's attributes (see FindEntry.h) and FileExists through
// GetFileAttributesW. Paths of any length reach the system in the form it
// takes (see LongPath.h).
#include "platform/Files.h"

#include <windows.h>

#include "platform/win32/sys/FindEntry.h"
#include "platform/win32/sys/LongPath.h"

namespace platform {

int FindEntryAttributes(const WIN32_FIND_DATAW& entry) {
  int attributes = static_cast<int>(entry.dwFileAttributes & faAnyFile);
  bool linkedFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      IsReparseTagNameSurrogate(entry.dwReserved0);
  if (linkedFolder) attributes |= faLinkOrMount;
  return attributes;
}

bool FileExists(const std::string& fileName) {
  DWORD attributes = GetFileAttributesW(win32::SystemPath(fileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace platform
