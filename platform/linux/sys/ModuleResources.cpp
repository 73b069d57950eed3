// Stands in for the module resource lookup: resources are linked into the
// executable as a table of named byte ranges.
#include "platform/linux/sys/ModuleResources.h"

#include <cstring>

#include "platform/Resources.h"

namespace platform {

bool FindModuleResource(const std::string& name, int type, ResourceBytes& found) {
  for (std::size_t i = 0; i < kModuleResourceCount; ++i) {
    const ModuleResource& resource = kModuleResources[i];
    if (resource.type == type && name == resource.name) {
      found = {resource.begin, static_cast<std::size_t>(resource.end - resource.begin)};
      return true;
    }
  }
  return false;
}

}  // namespace platform
