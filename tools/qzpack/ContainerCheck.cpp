#include "tools/qzpack/ContainerCheck.h"

#include <algorithm>
#include <optional>

#include "payload/DecodePayload.h"
#include "platform/Streams.h"

namespace qzpack {
namespace {

using payload::kHeaderSize;

std::string Count(std::size_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Where the stream ends when the declared size is decoded: the offset just
// past the last flag group, found from the flag bits and match lengths
// alone. nullopt when a group runs past the container's last byte, which
// the updater's decoder refuses too.
std::optional<std::size_t> DecodedStreamEnd(std::span<const std::uint8_t> container, std::size_t declared) {
  const auto at = [&](std::size_t i) -> std::uint8_t { return i < container.size() ? container[i] : 0; };
  std::size_t read = kHeaderSize, produced = 0;
  do {
    unsigned flags = at(read++);
    for (std::size_t item = 0; item < payload::kItemsPerGroup; ++item, flags <<= 1) {
      const bool match = flags & 0x80;
      produced += match ? payload::kMatchLengths[at(read) & 0x0F] : 1;
      read += match ? 2 : 1;
    }
    if (read > container.size()) return std::nullopt;
  } while (produced < declared);
  return read;
}

}  // namespace

std::string ContainerProblem(std::span<const std::uint8_t> container) {
  if (container.size() < kHeaderSize)
    return "the container is " + Count(container.size()) + ", shorter than its 8-byte header";
  if (!std::equal(std::begin(payload::kSignature), std::end(payload::kSignature), container.begin()))
    return "the container does not start with \"QZ\"";
  const std::size_t encoded = payload::ReadSizeField(&container[payload::kEncodedSizeOffset]);
  const std::size_t following = container.size() - kHeaderSize;
  if (encoded != following)
    return "the encoded-size field says " + Count(encoded) + ", but " + Count(following) +
           " follow the header";
  const std::size_t declared = payload::ReadSizeField(&container[payload::kDecodedSizeOffset]);
  const std::optional<std::size_t> end = DecodedStreamEnd(container, declared);
  if (!end) return "the stream ends before the " + Count(declared) + " it declares are decoded";
  if (*end != container.size())
    return "decoding the " + Count(declared) + " it declares uses " + Count(*end - kHeaderSize) +
           " of the stream, but the encoded-size field says " + Count(encoded) +
           ": the decoded-size field does not match the stream";
  return "";
}

std::vector<std::uint8_t> DecodeLikeTheUpdater(std::span<const std::uint8_t> container) {
  // The updater reads the container from a resource stream and decodes it
  // into a memory stream; a memory stream over the bytes reads the same.
  platform::TMemoryStream source, sink;
  source.WriteBuffer(container.data(), container.size());
  source.Seek(0, platform::TSeekOrigin::soBeginning);
  try {
    payload::DecodePayload(source, sink);
  } catch (const payload::PayloadDamaged&) {
    throw ContainerDamaged("the updater refuses it and writes nothing");
  }
  return {sink.Memory(), sink.Memory() + sink.Size()};
}

std::vector<std::uint8_t> CheckAndDecode(std::span<const std::uint8_t> container) {
  const std::string problem = ContainerProblem(container);
  if (!problem.empty()) throw ContainerDamaged(problem);
  return DecodeLikeTheUpdater(container);
}

}  // namespace qzpack
