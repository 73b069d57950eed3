// The fixed disks to search, as root texts in a fixed order: "C:\" on
// Windows; mount points of local disk file systems with one trailing "/" on
// Linux ("/" stays "/").
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> FixedDiskRoots();

}  // namespace platform
