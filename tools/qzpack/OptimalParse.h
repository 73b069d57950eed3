// The exact optimal parse. A stream of N items of which M are matches takes
// 9 * ceil(N / 8) + M bytes (a flag byte per group of eight items, one byte
// per literal and two per match, the last group padded), and the parse
// chooses the items that make exactly that smallest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "payload/Container.h"
#include "tools/qzpack/MatchFinder.h"

namespace qzpack {

// A literal (the next data byte), or a match of kMatchLengths[lengthIndex]
// bytes from the distance code.
struct Item {
  bool match = false;
  std::uint8_t lengthIndex = 0;
  std::uint16_t distance = 0;
};

// A weighed record notes a choice of this many bits per state.
inline constexpr unsigned kChoiceBits = 5;

// The parse weighs the positions in blocks of this many, from the last.
inline constexpr std::size_t kParseBlock = kRecordBlock;

// What weighing found: the size of the smallest stream, and per block of
// kParseBlock positions the block whose records note its choices. That is
// the block itself, or, where a run of blocks repeats the block above it
// (as in long runs of one byte and other periodic data), the block at the
// top of the run, whose choices hold for every block of it.
struct Weighing {
  std::size_t streamSize = 0;
  std::vector<std::size_t> notedIn;
};

// Whether WeighOptimally can take two positions at a time in 256-bit
// vectors (the processor has AVX2); its choices are the same either way.
bool PairsOfPositionsAvailable();

// Weighs the positions of data whose longest matches are given in the
// table, one per data byte, from the last to the first, and notes in each
// record of a block it weighs, above its match, the item that starts the
// smallest rest of the stream for each state of the group; the records of a
// block that shares a match are written first. The stream size is 0 for no
// data, which still takes one group. When given awaitFrom, it calls it with
// a position before it uses the table from there on, so that its matches
// may still be being found until then.
Weighing WeighOptimally(const PositionTable& table, const std::function<void(std::size_t)>& awaitFrom = {},
                        bool inPairs = PairsOfPositionsAvailable());

// The item chosen at a weighed position whose group already holds `state`
// items.
inline Item ChosenItem(PositionRecord record, std::size_t state) {
  const auto choice =
      static_cast<unsigned>(record >> (kMatchRecordBits + kChoiceBits * state)) % (1u << kChoiceBits);
  if (choice == 0) return {};
  return {true, static_cast<std::uint8_t>(choice - 1), MatchOf(record).distance};
}

// Calls visit(item, position) for the items of the smallest stream, in
// order; the last may run past the end of the data.
template <typename Visit>
void ForEachChosenItem(const PositionTable& table, const Weighing& weighing, Visit visit) {
  const std::span<const PositionRecord> records = table.records;
  std::size_t state = 0;
  for (std::size_t p = 0; p < records.size(); state = (state + 1) % payload::kItemsPerGroup) {
    // Each position follows from the record before, so the processor cannot
    // run ahead by itself; the records some way on are asked for early.
    __builtin_prefetch(&records[std::min(p + 256, records.size() - 1)]);
    const std::size_t noted = weighing.notedIn[p / kParseBlock] * kParseBlock + p % kParseBlock;
    const Item item = ChosenItem(table.MatchRecordAt(p) | (records[noted] & ~kMatchPart), state);
    visit(item, p);
    p += item.match ? payload::kMatchLengths[item.lengthIndex] : 1;
  }
}

}  // namespace qzpack
