// Containers for the tests, the fuzz targets and the benchmark: a small
// greedy packer, a builder for hand-made streams, a plain byte-by-byte
// reference decoder, and the program-like data the fixture containers carry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace payload::testing {

using Bytes = std::vector<std::uint8_t>;

// Packs data greedily (longest match the length table can express, within
// 4,095 bytes back); the last group is padded with zero literals.
Bytes PackForTest(std::span<const std::uint8_t> data);

// Builds an encoded stream item by item; Finish pads the last group with
// zero literals and puts the header in front.
class StreamBuilder {
 public:
  StreamBuilder& Literal(std::uint8_t byte);
  StreamBuilder& Literals(std::span<const std::uint8_t> bytes);
  // A match by table index (0..15) and distance (0..4095).
  StreamBuilder& Match(unsigned lengthIndex, unsigned distance);
  // Items written so far, and the decoded bytes they yield.
  std::size_t Items() const { return items_; }
  std::size_t Produced() const { return produced_; }
  Bytes Finish(std::uint32_t declaredSize) const;

 private:
  void Item(bool match);
  Bytes stream_;
  std::size_t flagAt_ = 0;
  std::size_t items_ = 0;
  std::size_t produced_ = 0;
};

// The container header for a stream of the given length.
Bytes Header(std::uint32_t declaredSize, std::size_t encodedSize);

// A plain reading of the format, item by item into one growing vector, to
// hold the real decoder's blocks, rings and refills against: the first
// declared-size bytes, or nullopt for a container the decoder calls damaged
// (it does not start with "QZ", or a flag group, padding included, runs past
// its last byte).
std::optional<Bytes> ReferenceDecode(std::span<const std::uint8_t> container);

// Deterministic bytes shaped like a program file: zero runs, tables, text,
// repeated code-like sequences and noise.
Bytes ProgramLikeData(std::size_t size, std::uint32_t seed);

}  // namespace payload::testing
