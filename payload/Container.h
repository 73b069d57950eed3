// The payload container: an 8-byte header ("QZ", decoded size and encoded
// size, both 24-bit little-endian) followed by the encoded stream. The
// stream is a sequence of flag groups: one flag byte, then eight items,
// governed by the flag bits from the most significant down. A clear bit is
// a literal byte; a set bit is a match of two bytes B1 B2 with length
// kMatchLengths[B1 & 0x0F] and distance B2 * 16 + (B1 >> 4), copied from a
// 16,384-byte ring window that starts as zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace payload {

inline constexpr std::uint8_t kSignature[2] = {'Q', 'Z'};
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kDecodedSizeOffset = 2;
inline constexpr std::size_t kEncodedSizeOffset = 5;
inline constexpr std::uint32_t kMaxFieldValue = 0xFFFFFF;  // both sizes are 24-bit

inline constexpr std::size_t kWindowSize = 16384;
inline constexpr std::size_t kWindowMask = kWindowSize - 1;
inline constexpr std::size_t kItemsPerGroup = 8;
inline constexpr unsigned kMaxDistance = 4095;  // distance 0 reaches kWindowSize back

// The two size fields: 24-bit little-endian.
constexpr std::uint32_t ReadSizeField(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16;
}
constexpr void WriteSizeField(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
}

inline constexpr std::array<std::uint8_t, 16> kMatchLengths = {3,  4,  5,  6,  7,  8,  9,  10,
                                                               11, 12, 14, 16, 24, 32, 64, 128};
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 128;

}  // namespace payload
