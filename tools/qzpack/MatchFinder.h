// The longest match at every position of the data, for the packer's parse.
// A match may copy from any distance 1..kMaxDistance or from exactly
// kWindowSize back (distance code 0); before the first byte the window holds
// zeros, and a match that agrees with the data up to its end may run on into
// the padding, so it counts as kMaxMatch long. Every shorter length of the
// table is then available at the same distance, so the longest match is all
// an exact parse needs to know about a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qzpack {

struct LongestMatch {
  std::uint8_t length = 0;     // 0 when no match of kMinMatch bytes or more exists
  std::uint16_t distance = 0;  // the distance code: 1..kMaxDistance, or 0 for kWindowSize back
};

// How the search splits the data: segments of segmentSize positions (the
// last one may be shorter), searched independently on up to `threads`
// threads. The result does not depend on the split.
struct SearchSplit {
  std::size_t segmentSize = 0;
  unsigned threads = 1;
};

// A few segments for every core of this machine.
SearchSplit SplitForThisMachine(std::size_t dataSize);

std::vector<LongestMatch> FindLongestMatches(std::span<const std::uint8_t> data, SearchSplit split);

}  // namespace qzpack
