#include "payload/ProgramDigest.h"

#include <cstring>

// Header-only, so that the Windows build stays static and the build tool
// that takes the digest needs no library.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace payload {
namespace {

// Small enough to stay in the cache between the read and the hash.
constexpr std::size_t kReadBlock = 256 * 1024;

Digest Canonical(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  Digest digest;
  static_assert(sizeof canonical.digest == kDigestSize);
  std::memcpy(digest.data(), canonical.digest, kDigestSize);
  return digest;
}

}  // namespace

struct DigestingStream::State {
  XXH3_state_t xxh3;
};

Digest DigestOf(const std::uint8_t* data, std::size_t size) {
  return Canonical(XXH3_128bits(data, size));
}

Digest DigestOf(platform::TStream& source) {
  DigestingStream digesting(source);
  const auto block = std::make_unique<std::uint8_t[]>(kReadBlock);
  while (digesting.Read(block.get(), kReadBlock) > 0) {
  }
  return digesting.Result();
}

DigestingStream::DigestingStream(platform::TStream& next) : next_(next), state_(std::make_unique<State>()) {
  XXH3_INITSTATE(&state_->xxh3);
  XXH3_128bits_reset(&state_->xxh3);
}

DigestingStream::~DigestingStream() = default;

std::size_t DigestingStream::Read(void* buffer, std::size_t count) {
  const std::size_t got = next_.Read(buffer, count);
  XXH3_128bits_update(&state_->xxh3, buffer, got);
  return got;
}

void DigestingStream::WriteBuffer(const void* buffer, std::size_t count) {
  next_.WriteBuffer(buffer, count);
  XXH3_128bits_update(&state_->xxh3, buffer, count);
}

Digest DigestingStream::Result() const {
  return Canonical(XXH3_128bits_digest(&state_->xxh3));
}

}  // namespace payload
