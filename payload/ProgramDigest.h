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
#include <memory>
#include <string>

#include "platform/Streams.h"

namespace payload {

inline constexpr std::size_t kDigestSize = 16;
using Digest = std::array<std::uint8_t, kDigestSize>;

Digest DigestOf(const std::uint8_t* data, std::size_t size);
// Of what source holds from its position to its end.
Digest DigestOf(platform::TStream& source);

// A stream over another that takes the digest of every byte read from it or
// written to it on the way: the digest of a decode's output costs no second
// pass over memory, since each block is taken while it is in the cache.
class DigestingStream final : public platform::TStream {
 public:
  explicit DigestingStream(platform::TStream& next);
  ~DigestingStream() override;
  std::size_t Read(void* buffer, std::size_t count) override;
  void WriteBuffer(const void* buffer, std::size_t count) override;
  // The digest of the bytes so far.
  Digest Result() const;

 private:
  struct State;
  platform::TStream& next_;
  std::unique_ptr<State> state_;
};

inline std::string DigestResourceName(const std::string& containerName) {
  return containerName + "DIGEST";
}

}  // namespace payload
