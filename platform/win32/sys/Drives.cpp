// Stands in for the drive-type query of the drive scan: the letters A to Z
// whose drive the system reports as a fixed disk.
#include "platform/Drives.h"

#include <windows.h>

namespace platform {

std::vector<std::string> FixedDiskRoots() {
  std::vector<std::string> roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    if (GetDriveTypeW(drive) == DRIVE_FIXED) roots.push_back(std::string{letter, ':', '\\'});
  }
  return roots;
}

}  // namespace platform
