#include "tools/qzpack/Packer.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "payload/Container.h"
#include "tools/qzpack/ByteCount.h"
#include "tools/qzpack/OptimalParse.h"

namespace qzpack {
namespace {

using payload::kItemsPerGroup;
using payload::kMaxFieldValue;

}  // namespace

std::string InputRefusal() {
  return "a container's decoded-size field is 24-bit, so inputs of " + ByteCount(kMaxFieldValue + 1) +
         " or more are refused";
}

InputTooLarge::InputTooLarge(std::size_t size)
    : platform::Exception("the input is " + ByteCount(size) + "; " + InputRefusal()) {}

StreamTooLarge::StreamTooLarge(std::size_t streamSize)
    : platform::Exception("the smallest encoded stream is " + ByteCount(streamSize) + ", more than the " +
                          ByteCount(kMaxFieldValue) +
                          " that the container's 24-bit encoded-size field can hold") {}

OutOfMemory::OutOfMemory(std::size_t size, std::size_t needed)
    : platform::Exception("not enough memory: packing " + ByteCount(size) + " takes " + ByteCount(needed) +
                          " more") {}

namespace {

// The largest allocations: the search's tables and the container, at most
// nine bytes for every eight and a group more.
std::size_t MemoryToPack(std::size_t size) {
  return ParallelMatchSearch::TableBytes(size) + payload::kHeaderSize +
         (size / kItemsPerGroup + 2) * (1 + kItemsPerGroup);
}

std::vector<std::uint8_t> Pack(SearchText text, SearchSplit split) {
  // The parse starts on the end of the data while the search goes on.
  ParallelMatchSearch search(std::move(text), split);
  const std::span<const std::uint8_t> data = search.Data();
  // Even empty data takes one group, since the decoder always reads one.
  const Weighing weighing =
      WeighOptimally(search.Table(), [&](std::size_t first) { search.AwaitFrom(first); });
  const std::size_t streamSize = std::max<std::size_t>(1 + kItemsPerGroup, weighing.streamSize);
  if (streamSize > kMaxFieldValue) throw StreamTooLarge(streamSize);

  std::vector<std::uint8_t> container(payload::kHeaderSize + streamSize, 0);
  std::copy(std::begin(payload::kSignature), std::end(payload::kSignature), container.begin());
  payload::WriteSizeField(&container[payload::kDecodedSizeOffset], static_cast<std::uint32_t>(data.size()));
  payload::WriteSizeField(&container[payload::kEncodedSizeOffset], static_cast<std::uint32_t>(streamSize));

  // Padding items past the data stay zero literals. Every byte is checked
  // to fit, and what is left at the end to be the last group's padding, so
  // that a size that disagreed with the items could neither write past the
  // container nor leave it with a wrong size.
  const std::logic_error disagreement("the parse's stream size disagrees with its items");
  std::uint8_t* out = container.data() + payload::kHeaderSize;
  const std::uint8_t* const end = container.data() + container.size();
  std::uint8_t* flags = out;
  std::size_t itemsInGroup = kItemsPerGroup;
  ForEachChosenItem(search.Table(), weighing, [&](const Item& item, std::size_t position) {
    const std::ptrdiff_t needed = (itemsInGroup == kItemsPerGroup ? 1 : 0) + (item.match ? 2 : 1);
    if (end - out < needed) throw disagreement;
    if (itemsInGroup == kItemsPerGroup) {
      flags = out++;
      itemsInGroup = 0;
    }
    if (item.match) {
      *flags |= static_cast<std::uint8_t>(0x80 >> itemsInGroup);
      *out++ = static_cast<std::uint8_t>((item.distance & 0x0F) << 4 | item.lengthIndex);
      *out++ = static_cast<std::uint8_t>(item.distance >> 4);
    } else {
      *out++ = data[position];
    }
    ++itemsInGroup;
  });
  const std::ptrdiff_t padding = data.empty() ? 1 + kItemsPerGroup : kItemsPerGroup - itemsInGroup;
  if (end - out != padding) throw disagreement;
  return container;
}

// Packs data of `size` bytes from the text that makeText makes; textCopied:
// whether making it allocates the text.
template <typename MakeText>
std::vector<std::uint8_t> PackText(std::size_t size, SearchSplit split, bool textCopied, MakeText makeText) {
  if (size > kMaxFieldValue) throw InputTooLarge(size);
  try {
    return Pack(makeText(), split);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(size, MemoryToPack(size) + (textCopied ? SearchText::BytesFor(size) : 0));
  }
}

}  // namespace

std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data) {
  return PackContainer(data, SplitForThisMachine(data.size()));
}

std::vector<std::uint8_t> PackContainer(std::span<const std::uint8_t> data, SearchSplit split) {
  return PackText(data.size(), split, true, [&] { return SearchText(data); });
}

std::vector<std::uint8_t> PackContainer(FileBytes&& read) {
  const std::size_t size = read.size;
  return PackText(size, SplitForThisMachine(size), false, [&] { return SearchText(std::move(read)); });
}

}  // namespace qzpack
