/*
 * Decodes flag groups item by item into one vector, through an accessor that yields 0 past the
 * end, so one test per group catches truncation and no read leaves the container.
 */
#include "tests/fuzz/ReferenceDecoder.h"

#include "payload/Container.h"

namespace fuzz {

std::optional<std::vector<std::uint8_t>> ReferenceDecode(std::span<const std::uint8_t> container) {
  using namespace payload;
  if (container.size() < sizeof kSignature || container[0] != kSignature[0] || container[1] != kSignature[1])
    return std::nullopt;
  const auto at = [&](std::size_t i) -> std::uint8_t { return i < container.size() ? container[i] : 0; };
  const std::size_t declared = at(kDecodedSizeOffset) | at(kDecodedSizeOffset + 1) << 8 |
                               at(kDecodedSizeOffset + 2) << 16;
  std::vector<std::uint8_t> out;
  std::size_t read = kHeaderSize;
  do {
    unsigned flags = at(read++);
    for (std::size_t item = 0; item < kItemsPerGroup; ++item, flags <<= 1) {
      if ((flags & 0x80) == 0) {
        out.push_back(at(read++));
        continue;
      }
      const unsigned b1 = at(read), b2 = at(read + 1);
      read += 2;
      const std::size_t length = kMatchLengths[b1 & 0x0F];
      // With b1 = 0x23 and b2 = 0x01 the distance is 16 + 2 = 18; an encoded 0 means a full
      // window.
      std::size_t distance = b2 * 16 + (b1 >> 4);
      if (distance == 0) distance = kWindowSize;
      // Appending byte by byte lets a copy overlap its own output; positions before the start give
      // 0.
      for (std::size_t i = 0; i < length; ++i) out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
    }
    if (read > container.size()) return std::nullopt;
  } while (out.size() < declared);
  out.resize(declared);
  return out;
}

}  // namespace fuzz
