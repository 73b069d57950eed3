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

// The items of a smallest stream for data whose longest matches are given
// in records, one per data byte; the last item may run past the end of the
// data. The parse notes its choices in the records, above their matches. It
// runs backwards over the positions and, when given awaitFrom, calls it with
// a position before it uses the records from there on, so that their
// matches may still be being found until then.
// inPairs weighs two positions at a time in 256-bit vectors, where
// PairsOfPositionsAvailable; the items are the same either way.
bool PairsOfPositionsAvailable();
std::vector<Item> ParseOptimally(std::span<PositionRecord> records,
                                 const std::function<void(std::size_t)>& awaitFrom = {},
                                 bool inPairs = PairsOfPositionsAvailable());

}  // namespace qzpack
