// A plain reading of the container format, item by item into one growing
// vector, to hold the real decoder's blocks, rings and refills against.
// "Damaged" follows the decoder's contract: the container does not start
// with "QZ", or a flag group (padding included) runs past its last byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fuzz {

// The first declared-size bytes, or nullopt for a damaged container.
std::optional<std::vector<std::uint8_t>> ReferenceDecode(std::span<const std::uint8_t> container);

}  // namespace fuzz
