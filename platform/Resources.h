// Resources linked into the program: each backend finds them by name and type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct ResourceBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// False when the program holds no resource of that name and type.
bool FindModuleResource(const std::string& name, int type, ResourceBytes& found);

}  // namespace platform
