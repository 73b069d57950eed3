#include "tools/qzpack/OptimalParse.h"

#include <algorithm>
#include <vector>

#include "tools/qzpack/ParseKeys.h"
#include "tools/qzpack/x86/Processor.h"

namespace qzpack {
namespace {

using namespace parse;

// The kernel that weighs one position at a time: at the end of the data,
// and past it, every state costs nothing more (padding completes the group
// already paid for).
class SinglePositions {
 public:
  void Weigh(std::span<PositionRecord> records, std::size_t blockStart, std::size_t end,
             std::int64_t& rebased) {
    for (std::size_t p = end; p-- > blockStart;) {
      Keys* here = &keys_[p - blockStart];
      successor_ = WeighOne(records[p], p, here + 1, successor_, rebased,
                            [here](Keys base) { TakeOffKeys(here, 1, kMaxMatch, base); });
      *here = successor_;
    }
  }
  const Keys* BlockKeys() const { return keys_.data(); }
  void MoveDown() { std::copy_n(keys_.begin(), kMaxMatch + 1, keys_.begin() + kBlock); }

 private:
  std::vector<Keys> keys_ = std::vector<Keys>(kBlock + kMaxMatch + 1, Keys{});
  Keys successor_{};
};

}  // namespace

bool PairsOfPositionsAvailable() {
  return x86::HasAvx2();
}

Weighing WeighOptimally(const PositionTable& table, const std::function<void(std::size_t)>& awaitFrom,
                        bool inPairs) {
  if (inPairs) return WeighBackwardsInPairs(table, awaitFrom);
  SinglePositions kernel;
  return WeighBlocks(table, awaitFrom, kernel);
}

}  // namespace qzpack
