// The program file's digest: XXH3-128 in its canonical (big-endian) byte
// order. The build takes it of the program the container holds and links it
// in beside the container, as the resource DigestResourceName(container's
// name); the update checks the decoded program against it before writing,
// since a container damaged where its structure still holds decodes to a
// wrong program, and checks the written file again after writing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Streams.h"

namespace payload {

inline constexpr std::size_t kDigestSize = 16;
using Digest = std::array<std::uint8_t, kDigestSize>;

Digest DigestOf(const std::uint8_t* data, std::size_t size);
// Of what source holds from its position to its end.
Digest DigestOf(platform::TStream& source);

inline std::string DigestResourceName(const std::string& containerName) {
  return containerName + "DIGEST";
}

}  // namespace payload
