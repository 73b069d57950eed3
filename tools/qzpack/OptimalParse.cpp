#include "tools/qzpack/OptimalParse.h"

#include <algorithm>
#include <vector>

#include "tools/qzpack/ParseKeys.h"

namespace qzpack {
namespace {

using namespace parse;

// Backwards over the positions, one at a time: at the end of the data, and
// past it, every state costs nothing more (padding completes the group
// already paid for).
void WeighBackwards(std::span<PositionRecord> records, const std::function<void(std::size_t)>& awaitFrom) {
  const std::size_t size = records.size();
  std::vector<Keys> keys(kBlock + kMaxMatch + 1, Keys{});
  std::size_t blockStart = size / kBlock * kBlock;
  if (awaitFrom) awaitFrom(blockStart);
  Keys next{};
  for (std::size_t p = size; p-- > 0;) {
    if (p < blockStart) {
      std::copy_n(keys.begin(), kMaxMatch + 1, keys.begin() + kBlock);
      blockStart -= kBlock;
      if (awaitFrom) awaitFrom(blockStart);
    }
    Keys* here = &keys[p - blockStart];
    const PositionRecord match = records[p] & kMatchPart;
    const Keys matched = BestMatch(here + 1, kMatchAdds[kLengthCount[MatchOf(match).length]],
                                   std::make_index_sequence<kMatchLengths.size()>());
    const Keys best = WithLiteral(matched, next);
    records[p] = match | PackChoices(best & kChoiceMask) << kMatchRecordBits;
    next = best & static_cast<std::int16_t>(~kChoiceMask);
    if (p % kRebaseInterval == 0) {
      // Only the next kMaxMatch - 1 positions are read again.
      const Keys base = Keys{} + next[0];
      next -= base;
      for (std::size_t q = 1; q < kMaxMatch; ++q) here[q] -= base;
    }
    *here = next;
  }
}

}  // namespace

bool PairsOfPositionsAvailable() {
  return __builtin_cpu_supports("avx2");
}

std::vector<Item> ParseOptimally(std::span<PositionRecord> records,
                                 const std::function<void(std::size_t)>& awaitFrom, bool inPairs) {
  if (inPairs)
    WeighBackwardsInPairs(records, awaitFrom);
  else
    WeighBackwards(records, awaitFrom);

  // At most one item per byte; memory not reached is never touched.
  const std::size_t size = records.size();
  std::vector<Item> items;
  items.reserve(size);
  std::size_t state = 0;
  for (std::size_t p = 0; p < size; state = (state + 1) % kStates) {
    const PositionRecord record = records[p];
    const auto choice =
        static_cast<std::uint8_t>(record >> (kMatchRecordBits + kChoiceBits * state) & kChoiceMask);
    if (choice == 0) {
      items.push_back({});
      ++p;
    } else {
      const std::uint8_t lengthIndex = choice - 1;
      items.push_back({true, lengthIndex, MatchOf(record).distance});
      p += kMatchLengths[lengthIndex];
    }
  }
  return items;
}

}  // namespace qzpack
