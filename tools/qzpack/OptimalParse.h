// The exact optimal parse. A stream of N items of which M are matches takes
// 9 * ceil(N / 8) + M bytes (a flag byte per group of eight items, one byte
// per literal and two per match, the last group padded), and the parse
// chooses the items that make exactly that smallest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tools/qzpack/MatchFinder.h"

namespace qzpack {

// A literal (the next data byte), or a match of kMatchLengths[lengthIndex]
// bytes from the distance code.
struct Item {
  bool match = false;
  std::uint8_t lengthIndex = 0;
  std::uint16_t distance = 0;
};

// The items of a smallest stream for data whose longest matches are given,
// one per data byte; the last may run past the end of the data. The parse
// runs backwards over the positions and, when given awaitFrom, calls it with
// a position before it reads the matches from there on, so that they may
// still be being found until then.
std::vector<Item> ParseOptimally(std::span<const LongestMatch> matches,
                                 const std::function<void(std::size_t)>& awaitFrom = {});

}  // namespace qzpack
