// The attribute bits of a listed entry on Windows, shared by the listing
// functions and the walk's folder reading. A folder reached through a link
// (a name-surrogate reparse point: symbolic link or junction) carries
// faLinkOrMount as well, so the walk does not enter it.
#pragma once

#include <windows.h>

namespace platform {

int FindEntryAttributes(const WIN32_FIND_DATAW& entry);

}  // namespace platform
