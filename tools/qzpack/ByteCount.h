// A count of bytes as the tool's messages give it: "16,777,215 bytes".
#pragma once

#include <cstddef>
#include <string>

namespace qzpack {

std::string ByteCount(std::size_t count);

}  // namespace qzpack
