#include "tools/qzpack/Packer.h"

#include <algorithm>
#include <string>

#include "payload/Container.h"
#include "tools/qzpack/OptimalParse.h"

namespace qzpack {
namespace {

using payload::kItemsPerGroup;
using payload::kMaxFieldValue;

std::string Bytes(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits + " bytes";
}

// Every group is a flag byte and eight items, the last one padded; even
// empty data takes one group, since the decoder always reads one.
std::size_t StreamSize(std::span<const Item> items) {
  const std::size_t groups = std::max<std::size_t>(1, (items.size() + kItemsPerGroup - 1) / kItemsPerGroup);
  const auto matches = static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [](const Item& item) { return item.match; }));
  return groups * (1 + kItemsPerGroup) + matches;
}

}  // namespace

InputTooLarge::InputTooLarge(std::size_t size)
    : platform::Exception("the input is " + Bytes(size) + "; a container holds at most " +
                          Bytes(kMaxFieldValue) + " (its decoded-size field is 24-bit), so inputs of " +
                          Bytes(kMaxFieldValue + 1) + " or more are refused") {}

StreamTooLarge::StreamTooLarge(std::size_t streamSize)
    : platform::Exception("the smallest encoded stream is " + Bytes(streamSize) + ", more than the " +
                          Bytes(kMaxFieldValue) +
                          " that the container's 24-bit encoded-size field can hold") {}

std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data) {
  return PackContainer(data, SplitForThisMachine(data.size()));
}

std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data, SearchSplit split) {
  if (data.size() > kMaxFieldValue) throw InputTooLarge(data.size());
  // The parse starts on the end of the data while the search goes on.
  ParallelMatchSearch search(data, split);
  const std::vector<Item> items =
      ParseOptimally(search.Records(), [&](std::size_t first) { search.AwaitFrom(first); });
  const std::size_t streamSize = StreamSize(items);
  if (streamSize > kMaxFieldValue) throw StreamTooLarge(streamSize);

  std::vector<std::uint8_t> container(payload::kHeaderSize + streamSize, 0);
  std::copy(std::begin(payload::kSignature), std::end(payload::kSignature), container.begin());
  payload::WriteSizeField(&container[payload::kDecodedSizeOffset], static_cast<std::uint32_t>(data.size()));
  payload::WriteSizeField(&container[payload::kEncodedSizeOffset], static_cast<std::uint32_t>(streamSize));

  // Padding items past the data stay zero literals.
  std::uint8_t* out = container.data() + payload::kHeaderSize;
  std::uint8_t* flags = out;
  std::size_t position = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % kItemsPerGroup == 0) flags = out++;
    const Item& item = items[i];
    if (item.match) {
      *flags |= static_cast<std::uint8_t>(0x80 >> (i % kItemsPerGroup));
      *out++ = static_cast<std::uint8_t>((item.distance & 0x0F) << 4 | item.lengthIndex);
      *out++ = static_cast<std::uint8_t>(item.distance >> 4);
      position += payload::kMatchLengths[item.lengthIndex];
    } else {
      *out++ = data[position++];
    }
  }
  return container;
}

}  // namespace qzpack
