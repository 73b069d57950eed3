// Packs a program file into the smallest container the format can express:
// the header ("QZ", decoded size, encoded size) and the stream of an exact
// optimal parse, its last group padded with literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tools/qzpack/FileIo.h"
#include "tools/qzpack/ParallelSearch.h"

namespace qzpack {

// The decoded-size field holds at most 16,777,215: why a longer input is
// refused, as the reading of one says it too.
std::string InputRefusal();

class InputTooLarge : public platform::Exception {
 public:
  explicit InputTooLarge(std::size_t size);
};

// The encoded-size field holds at most 16,777,215 too, which incompressible
// data reaches at about 14.9 MB.
class StreamTooLarge : public platform::Exception {
 public:
  explicit StreamTooLarge(std::size_t streamSize);
};

// Memory ran short: packing data of `size` bytes allocates `needed` more.
class OutOfMemory : public platform::Exception {
 public:
  OutOfMemory(std::size_t size, std::size_t needed);
};

// The match search is split across this machine's cores; the second form
// takes the split, which changes nothing but the time. The third packs a
// file read with SearchText::kMargins where it was read, without a copy.
std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data, SearchSplit split);
std::vector<std::uint8_t> PackContainer(FileBytes&& read);

}  // namespace qzpack
