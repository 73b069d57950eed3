// Inputs for the packer's tests: seeded random bytes and repeating patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qzpack_test {

inline std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed, unsigned alphabet = 256) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// size bytes that repeat a random block of period bytes.
inline std::vector<std::uint8_t> Periodic(std::size_t size, std::size_t period, unsigned seed) {
  const std::vector<std::uint8_t> block = RandomBytes(period, seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = block[i % period];
  return bytes;
}

}  // namespace qzpack_test
