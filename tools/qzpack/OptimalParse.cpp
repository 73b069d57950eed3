#include "tools/qzpack/OptimalParse.h"

#include <algorithm>
#include <vector>

#include "tools/qzpack/ParseKeys.h"

namespace qzpack {
namespace {

using namespace parse;

// Backwards over the positions, one at a time: at the end of the data, and
// past it, every state costs nothing more (padding completes the group
// already paid for). Returns the whole key of the first position's state 0.
std::int64_t WeighBackwards(std::span<PositionRecord> records,
                            const std::function<void(std::size_t)>& awaitFrom) {
  const std::size_t size = records.size();
  std::vector<Keys> keys(kBlock + kMaxMatch + 1, Keys{});
  std::size_t blockStart = size / kBlock * kBlock;
  if (awaitFrom) awaitFrom(blockStart);
  Keys next{};
  std::int64_t rebased = 0;
  for (std::size_t p = size; p-- > 0;) {
    if (p < blockStart) {
      std::copy_n(keys.begin(), kMaxMatch + 1, keys.begin() + kBlock);
      blockStart -= kBlock;
      if (awaitFrom) awaitFrom(blockStart);
    }
    Keys* here = &keys[p - blockStart];
    next = WeighPosition(records[p], here + 1, next);
    if (p % kRebaseInterval == 0) {
      // Only the next kMaxMatch - 1 positions are read again.
      rebased += next[0];
      const Keys base = Keys{} + next[0];
      next -= base;
      for (std::size_t q = 1; q < kMaxMatch; ++q) here[q] -= base;
    }
    *here = next;
  }
  return rebased + next[0];
}

}  // namespace

bool PairsOfPositionsAvailable() {
  return __builtin_cpu_supports("avx2");
}

std::size_t WeighOptimally(std::span<PositionRecord> records,
                           const std::function<void(std::size_t)>& awaitFrom, bool inPairs) {
  const std::int64_t key =
      inPairs ? WeighBackwardsInPairs(records, awaitFrom) : WeighBackwards(records, awaitFrom);
  return static_cast<std::size_t>(key / kChoiceSpan);
}

}  // namespace qzpack
