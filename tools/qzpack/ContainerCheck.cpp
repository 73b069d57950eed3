#include "tools/qzpack/ContainerCheck.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "payload/Container.h"
#include "payload/DecodePayload.h"
#include "platform/Streams.h"

namespace qzpack {
namespace {

// The container's bytes as a source that ends where they end.
class ByteSource final : public platform::TStream {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t taken = std::min(count, bytes_.size());
    std::memcpy(buffer, bytes_.data(), taken);
    bytes_ = bytes_.subspan(taken);
    return taken;
  }
  void WriteBuffer(const void*, std::size_t) override { throw platform::Exception("the container is read-only"); }

 private:
  std::span<const std::uint8_t> bytes_;
};

class ByteSink final : public platform::TStream {
 public:
  explicit ByteSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  void WriteBuffer(const void* buffer, std::size_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::vector<std::uint8_t> CheckAndDecode(std::span<const std::uint8_t> container) {
  if (container.size() < payload::kHeaderSize)
    throw ContainerDamaged("the container is " + std::to_string(container.size()) +
                           " bytes, shorter than its 8-byte header");
  if (!std::equal(std::begin(payload::kSignature), std::end(payload::kSignature), container.begin()))
    throw ContainerDamaged("the container does not start with \"QZ\"");
  const std::size_t encodedSize = payload::ReadSizeField(&container[payload::kEncodedSizeOffset]);
  const std::size_t following = container.size() - payload::kHeaderSize;
  if (encodedSize != following)
    throw ContainerDamaged("the encoded-size field says " + std::to_string(encodedSize) + " bytes, but " +
                           std::to_string(following) + " follow the header");

  const std::size_t decodedSize = payload::ReadSizeField(&container[payload::kDecodedSizeOffset]);
  std::vector<std::uint8_t> decoded;
  decoded.reserve(decodedSize);
  ByteSource source(container);
  ByteSink sink(decoded);
  try {
    payload::DecodePayload(source, sink);
  } catch (const payload::PayloadDamaged&) {
    throw ContainerDamaged("the stream ends before the " + std::to_string(decodedSize) +
                           " bytes it declares are decoded");
  }
  if (decoded.size() != decodedSize)
    throw ContainerDamaged("the decoder produced " + std::to_string(decoded.size()) + " bytes instead of the " +
                           std::to_string(decodedSize) + " declared");
  return decoded;
}

}  // namespace qzpack
