// The packer on arbitrary input: the container has the right header, is
// never larger than the all-literal encoding (8 + 9 * ceil(max(n, 1) / 8)
// bytes), its stream ends exactly at its encoded size, and the program's
// decoder gives back exactly the input.
#include <cstdint>

#include "payload/Container.h"
#include "payload/DecodePayload.h"
#include "tests/fuzz/Require.h"
#include "tests/support/RecordingStreams.h"
#include "tests/support/TestContainers.h"
#include "tools/qzpack/ContainerCheck.h"
#include "tools/qzpack/Packer.h"

namespace {

using fuzz::Require;

std::size_t Field(const std::vector<std::uint8_t>& container, std::size_t offset) {
  return container[offset] | container[offset + 1] << 8 | container[offset + 2] << 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> container = qzpack::PackContainer(input);

  const std::size_t groups = size == 0 ? 1 : (size + payload::kItemsPerGroup - 1) / payload::kItemsPerGroup;
  Require(container.size() <= payload::kHeaderSize + groups * (1 + payload::kItemsPerGroup),
          "larger than the all-literal encoding");
  Require(container.size() >= payload::kHeaderSize + 1 + payload::kItemsPerGroup, "shorter than one group");
  Require(container[0] == 'Q' && container[1] == 'Z', "signature");
  Require(Field(container, payload::kDecodedSizeOffset) == size, "decoded-size field");
  Require(Field(container, payload::kEncodedSizeOffset) == container.size() - payload::kHeaderSize,
          "encoded-size field");

  Require(qzpack::ContainerProblem(container).empty(), "the check refuses the packer's container");
  const std::span<const std::uint8_t> withoutLast(container.data(), container.size() - 1);
  Require(!payload::testing::ReferenceDecode(withoutLast).has_value(),
          "the stream runs on past its last group");

  payload::testing::RecordingSource source(container);
  payload::testing::RecordingSink sink;
  payload::DecodePayload(source, sink);  // a PayloadDamaged here ends the run as a fault
  Require(sink.data.size() == size && std::equal(sink.data.begin(), sink.data.end(), data),
          "decodes to something else than the input");
  return 0;
}
