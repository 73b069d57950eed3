// The decoder on arbitrary container bytes: it never crashes, reads out of
// bounds or hangs; it either throws PayloadDamaged or hands the sink exactly
// the declared size, the same bytes as the plain reading of the format, in
// 16,384-byte blocks and one shorter last block, having read the source in
// 32,768 bytes first and 16,384 afterwards.
#include <cstdint>

#include "payload/DecodePayload.h"
#include "tests/fuzz/Require.h"
#include "tests/support/RecordingStreams.h"
#include "tests/support/TestContainers.h"

using fuzz::Require;
using payload::testing::RecordingSink;
using payload::testing::RecordingSource;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> container(data, size);
  const auto expected = payload::testing::ReferenceDecode(container);
  RecordingSource source(container);
  RecordingSink sink;
  bool damaged = false;
  try {
    payload::DecodePayload(source, sink);
  } catch (const payload::PayloadDamaged&) {
    damaged = true;
  }
  Require(damaged == !expected.has_value(),
          damaged ? "a sound container was called damaged" : "a damaged container was decoded");
  Require(!source.requests.empty() && source.requests[0] == 32768, "the first read is not 32,768 bytes");
  for (std::size_t i = 1; i < source.requests.size(); ++i)
    Require(source.requests[i] == 16384, "a later read is not 16,384 bytes");
  if (damaged) return 0;

  Require(sink.data == *expected, "the output differs from the format's reading");
  for (std::size_t i = 0; i + 1 < sink.blocks.size(); ++i)
    Require(sink.blocks[i] == 16384, "a block before the last is not 16,384 bytes");
  Require(sink.blocks.empty() || (sink.blocks.back() > 0 && sink.blocks.back() <= 16384),
          "the last block is empty or too long");
  return 0;
}
