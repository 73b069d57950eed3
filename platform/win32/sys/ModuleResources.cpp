// Stands in for the module resource lookup: the RCDATA resources that the
// build compiles into the executable with windres.
#include <windows.h>

#include "platform/Resources.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

bool FindModuleResource(const std::string& name, int type, ResourceBytes& found) {
  std::wstring wideName = win32::Widen(name);
  HRSRC resource = FindResourceW(nullptr, wideName.c_str(), MAKEINTRESOURCEW(type));
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded) return false;
  found = {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(nullptr, resource)};
  return true;
}

}  // namespace platform
