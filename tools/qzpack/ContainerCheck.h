// Checks a container the way the maker needs before shipping it: the
// signature, that the encoded-size field counts exactly the bytes after the
// header, and that the program's own decoder produces the declared size
// from those bytes alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Exception.h"

namespace qzpack {

class ContainerDamaged : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// Returns the decoded bytes; throws ContainerDamaged saying what is wrong.
std::vector<std::uint8_t> CheckAndDecode(std::span<const std::uint8_t> container);

}  // namespace qzpack
