// Checks a container the way the maker needs before shipping it, and decodes
// one the way the updater does. The updater trusts the decoded-size field
// alone and ignores the encoded size, so a container whose fields disagree
// with its stream can still decode, to a program of the wrong length; the
// check refuses that.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/Container.h"
#include "platform/Exception.h"

namespace qzpack {

// The header and the most bytes its 24-bit encoded-size field can count.
inline constexpr std::size_t kLargestContainer = payload::kHeaderSize + payload::kMaxFieldValue;

class ContainerDamaged : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// What is wrong with the container, or "" when it is sound: it starts with
// "QZ", its encoded-size field counts exactly the bytes after the header,
// and decoding its declared size uses up exactly those bytes, the last
// group padded.
std::string ContainerProblem(std::span<const std::uint8_t> container);

// The bytes the updater writes from the container, decoded by its own
// decoder; throws ContainerDamaged where the updater would refuse it.
std::vector<std::uint8_t> DecodeLikeTheUpdater(std::span<const std::uint8_t> container);

// The decoded bytes of a sound container; throws ContainerDamaged naming
// the problem otherwise.
std::vector<std::uint8_t> CheckAndDecode(std::span<const std::uint8_t> container);

}  // namespace qzpack
