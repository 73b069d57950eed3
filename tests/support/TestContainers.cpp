/*
 * Writes and reads containers made of an eight-byte header and groups of one flag byte followed by
 * their items. The packer looks for earlier repeats through hash chains and hands each literal or
 * match to the builder, which lays out the groups; finishing pads the last one and adds the
 * header. The decoder shares the format's constants but none of the builder's code, so a mistake
 * in one does not cancel out in the other. A separate generator makes repeatable input from a
 * seed.
 */
#include "tests/support/TestContainers.h"

#include <algorithm>
#include <random>
#include <string_view>

#include "payload/Container.h"

namespace payload::testing {

// Both sizes are stored in three bytes, lowest first, and bits above the 24th are dropped: 70000
// (0x011170) becomes 70 11 01. The encoded size does not count the header.
Bytes Header(std::uint32_t declaredSize, std::size_t encodedSize) {
  const auto size = static_cast<std::uint32_t>(encodedSize);
  return {'Q',
          'Z',
          std::uint8_t(declaredSize),
          std::uint8_t(declaredSize >> 8),
          std::uint8_t(declaredSize >> 16),
          std::uint8_t(size),
          std::uint8_t(size >> 8),
          std::uint8_t(size >> 16)};
}

// Must run before the item's own bytes are appended, because it first puts down the flag byte when
// a group opens. flagAt_ is an index, which stays good when the vector reallocates.
void StreamBuilder::Item(bool match) {
  if (items_ % kItemsPerGroup == 0) {
    flagAt_ = stream_.size();
    stream_.push_back(0);
  }
  // The group's first item has the top bit: item 0 sets 0x80, item 2 sets 0x20. A literal leaves
  // its bit zero.
  if (match) stream_[flagAt_] |= std::uint8_t(0x80 >> (items_ % kItemsPerGroup));
  ++items_;
}

StreamBuilder& StreamBuilder::Literal(std::uint8_t byte) {
  Item(false);
  stream_.push_back(byte);
  ++produced_;
  return *this;
}

StreamBuilder& StreamBuilder::Literals(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) Literal(byte);
  return *this;
}

// The first byte holds the distance's low four bits above the index, the second its upper eight:
// index 5 at distance 300 (0x12C) gives C5 12. An index above 15 would spill into the distance
// bits.
StreamBuilder& StreamBuilder::Match(unsigned lengthIndex, unsigned distance) {
  Item(true);
  stream_.push_back(std::uint8_t((distance & 0x0F) << 4 | lengthIndex));
  stream_.push_back(std::uint8_t(distance >> 4));
  produced_ += kMatchLengths[lengthIndex];
  return *this;
}

// Pads a copy, so the builder can go on afterwards. An empty stream still gets one full group, and
// ten items get six zero literals. declaredSize is written as given, even if it differs from what
// the items yield.
Bytes StreamBuilder::Finish(std::uint32_t declaredSize) const {
  StreamBuilder padded = *this;
  while (padded.items_ == 0 || padded.items_ % kItemsPerGroup != 0) padded.Literal(0);
  Bytes container = Header(declaredSize, padded.stream_.size());
  container.insert(container.end(), padded.stream_.begin(), padded.stream_.end());
  return container;
}

Bytes PackForTest(std::span<const std::uint8_t> data) {
  constexpr std::size_t kChainDepth = 48;
  constexpr std::size_t kHashSize = 1 << 16;
  // head holds the newest position for each hash and previous links a position to the next older
  // one; -1 ends a chain.
  std::vector<std::int64_t> head(kHashSize, -1), previous(data.size(), -1);
  // Reads three bytes, so at + 2 must lie inside the data. Collisions do no harm, as candidates
  // are compared byte by byte.
  auto hash = [&](std::size_t at) {
    return (data[at] * 2654435761u ^ data[at + 1] * 40503u ^ data[at + 2]) & (kHashSize - 1);
  };
  auto insert = [&](std::size_t at) {
    if (at + 2 >= data.size()) return;
    previous[at] = head[hash(at)];
    head[hash(at)] = static_cast<std::int64_t>(at);
  };
  StreamBuilder builder;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t bestLength = 0, bestDistance = 0;
    if (at + 2 < data.size()) {
      std::int64_t candidate = head[hash(at)];
      for (std::size_t depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
        const std::size_t distance = at - static_cast<std::size_t>(candidate);
        // Candidates only get older along the chain, so all further ones would be too far as well.
        if (distance > kMaxDistance) break;
        std::size_t length = 0;
        // The match may run past at into the bytes it is producing: in "aaaaa", position 1 matches
        // position 0 for four bytes.
        while (length < kMaxMatch && at + length < data.size() &&
               data[at + length] == data[static_cast<std::size_t>(candidate) + length])
          ++length;
        // Only a strictly longer match wins, so the nearest of equals is kept.
        if (length > bestLength) bestLength = length, bestDistance = distance;
        candidate = previous[static_cast<std::size_t>(candidate)];
      }
    }
    // The longest length the table can express that the match covers.
    const auto index =
        std::upper_bound(kMatchLengths.begin(), kMatchLengths.end(), bestLength) - kMatchLengths.begin() - 1;
    // The index is -1 when the match is shorter than the table's smallest length; one literal is
    // written then.
    const std::size_t step = index >= 0 ? kMatchLengths[static_cast<std::size_t>(index)] : 1;
    if (index >= 0)
      builder.Match(static_cast<unsigned>(index), static_cast<unsigned>(bestDistance));
    else
      builder.Literal(data[at]);
    // Positions inside a match are entered too, so later matches can start there. Entering them
    // after the search keeps a position from finding itself.
    for (std::size_t i = 0; i < step; ++i) insert(at + i);
    at += step;
  }
  return builder.Finish(static_cast<std::uint32_t>(data.size()));
}

std::optional<Bytes> ReferenceDecode(std::span<const std::uint8_t> container) {
  if (container.size() < sizeof kSignature || container[0] != kSignature[0] || container[1] != kSignature[1])
    return std::nullopt;
  // Reads past the end give zero, so a cut group can be walked to its end before it is refused
  // below.
  const auto at = [&](std::size_t i) -> std::uint8_t { return i < container.size() ? container[i] : 0; };
  const std::size_t declared =
      at(kDecodedSizeOffset) | at(kDecodedSizeOffset + 1) << 8 | at(kDecodedSizeOffset + 2) << 16;
  Bytes out;
  std::size_t read = kHeaderSize;
  // One group is read even when the declared size is zero.
  do {
    unsigned flags = at(read++);
    for (std::size_t item = 0; item < kItemsPerGroup; ++item, flags <<= 1) {
      if ((flags & 0x80) == 0) {
        out.push_back(at(read++));
        continue;
      }
      const unsigned b1 = at(read), b2 = at(read + 1);
      read += 2;
      const std::size_t length = kMatchLengths[b1 & 0x0F];
      // Undoes the builder's packing: C5 12 gives 0x12 * 16 + 12 = 300. An encoded zero stands for
      // the full window.
      std::size_t distance = b2 * 16 + (b1 >> 4);
      if (distance == 0) distance = kWindowSize;
      // Copying one byte at a time lets a match repeat its own output; positions before the start
      // read as zero.
      for (std::size_t i = 0; i < length; ++i)
        out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
    }
    if (read > container.size()) return std::nullopt;
  } while (out.size() < declared);
  // The last group may yield more than was declared; the surplus is cut off.
  out.resize(declared);
  return out;
}

// The C++ standard fixes the mt19937 sequence, so a seed gives the same bytes everywhere. Adding
// or reordering a draw changes all that follows.
Bytes ProgramLikeData(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  constexpr std::string_view kText =
      "This program cannot be run in DOS mode.\r\nGetProcAddress LoadLibraryA ";
  Bytes code(256);
  for (auto& byte : code) byte = std::uint8_t(random());
  Bytes data;
  data.reserve(size);
  while (data.size() < size) {
    const std::size_t run = 1 + random() % 300;
    switch (random() % 5) {
      case 0:
        data.insert(data.end(), run, 0);
        break;
      case 1:
        for (std::size_t i = 0; i < run; ++i) data.push_back(std::uint8_t(i * 4 + (seed & 3)));
        break;
      case 2:
        data.insert(data.end(), kText.begin(), kText.begin() + std::min(run, kText.size()));
        break;
      case 3: {
        // start is at most 239, so the slice never begins in the last 16 bytes of code; its end is
        // capped at the table's.
        const std::size_t start = random() % (code.size() - 16);
        data.insert(data.end(), code.begin() + start, code.begin() + std::min(code.size(), start + run));
        break;
      }
      default:
        for (std::size_t i = 0; i < run; ++i) data.push_back(std::uint8_t(random() % 64));
    }
  }
  data.resize(size);
  return data;
}

}  // namespace payload::testing
