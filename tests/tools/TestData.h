// Inputs for the packer's tests: seeded random bytes, repeating patterns and
// files of the system, named for parameterised tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "payload/Container.h"
#include "tools/qzpack/FileIo.h"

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

// The first size letters of the Fibonacci word (a, ab, aba, abaab, ...):
// every stretch recurs, but never at one period.
inline std::vector<std::uint8_t> Fibonacci(std::size_t size) {
  std::vector<std::uint8_t> shorter = {'a'}, word = {'a', 'b'};
  while (word.size() < size) {
    std::vector<std::uint8_t> longer = word;
    longer.insert(longer.end(), shorter.begin(), shorter.end());
    shorter = std::move(word);
    word = std::move(longer);
  }
  word.resize(size);
  return word;
}

// The first size letters of the Thue-Morse sequence, a or b by the parity of
// the position's set bits: no stretch repeats twice in a row.
inline std::vector<std::uint8_t> ThueMorse(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>('a' + std::popcount(i) % 2);
  return bytes;
}

// A Windows program library of the cross toolchain: real machine code with
// tables, the kind of file the updater carries (the build's UPDATER_MINGW_DLL).
inline constexpr const char* kMingwDll = MINGW_DLL_PATH;

// A file of the system read whole, such as a program or a source file.
inline std::vector<std::uint8_t> ReadInputFile(const std::string& path) {
  const qzpack::FileBytes read = qzpack::ReadWholeFile(path, payload::kMaxFieldValue, "too large to pack");
  return {read.Bytes().begin(), read.Bytes().end()};
}

// An input of a parameterised test, shown and named by its name.
struct NamedInput {
  const char* name;
  std::vector<std::uint8_t> data;
};

inline void PrintTo(const NamedInput& value, std::ostream* out) {
  *out << value.name;
}

inline std::string NameOf(const testing::TestParamInfo<NamedInput>& info) {
  return info.param.name;
}

}  // namespace qzpack_test
