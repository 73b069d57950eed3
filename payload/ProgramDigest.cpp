#include "payload/ProgramDigest.h"

#include <cstring>
#include <memory>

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

Digest DigestOf(const std::uint8_t* data, std::size_t size) {
  return Canonical(XXH3_128bits(data, size));
}

Digest DigestOf(platform::TStream& source) {
  XXH3_state_t state;
  XXH3_INITSTATE(&state);
  XXH3_128bits_reset(&state);
  const auto block = std::make_unique<std::uint8_t[]>(kReadBlock);
  for (std::size_t got; (got = source.Read(block.get(), kReadBlock)) > 0;)
    XXH3_128bits_update(&state, block.get(), got);
  return Canonical(XXH3_128bits_digest(&state));
}

}  // namespace payload
