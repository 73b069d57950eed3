#include "tools/qzpack/OptimalParse.h"

#include <algorithm>
#include <array>

#include "payload/Container.h"

namespace qzpack {
namespace {

using payload::kItemsPerGroup;
using payload::kMatchLengths;

// The state of a position: how many items of the current group precede it
// (0: the next item opens a group and pays its flag byte).
constexpr std::size_t kStates = kItemsPerGroup;
constexpr std::int32_t kGroupCost = 1 + kItemsPerGroup;  // flag byte and one byte per item
constexpr std::int32_t kMatchExtra = 1;                  // a match's second byte

// Per state: the cost of encoding everything from a position on, or the
// item chosen there (0 a literal, 1 + i a match of kMatchLengths[i]). The
// eight states are two vectors of four lanes (the width every x86-64 has),
// so that all of them are weighed at once.
typedef std::int32_t Quad __attribute__((vector_size(4 * sizeof(std::int32_t))));
struct Lanes {
  Quad low;   // states 0..3
  Quad high;  // states 4..7
};
using Choices = std::array<std::uint8_t, kStates>;

inline Quad Select(Quad mask, Quad ifSet, Quad otherwise) {
  return (ifSet & mask) | (otherwise & ~mask);
}

// The state after one more item: state s takes what state s + 1 (mod 8) has.
inline Lanes FromNextState(const Lanes& lanes) {
  return {__builtin_shufflevector(lanes.low, lanes.high, 1, 2, 3, 4),
          __builtin_shufflevector(lanes.high, lanes.low, 1, 2, 3, 4)};
}

// Costs are needed up to kMaxMatch positions ahead.
constexpr std::size_t kRingSize = 256;
static_assert(kRingSize > payload::kMaxMatch);

}  // namespace

std::vector<Item> ParseOptimally(std::span<const LongestMatch> matches) {
  const std::size_t size = matches.size();
  // Backwards over the positions: at the end of the data every state costs
  // nothing more (padding completes the group already paid for).
  std::vector<Lanes> ahead(kRingSize, Lanes{});
  std::vector<Choices> choices(size);
  const Quad groupOpening = {kGroupCost, 0, 0, 0};
  for (std::size_t p = size; p-- > 0;) {
    // The cheapest continuation after one item, by the state that item
    // leads to; ties keep the literal and then the shorter match.
    Lanes best = ahead[(p + 1) % kRingSize];
    Lanes chosen{};
    const unsigned longest = matches[p].length;
    for (std::size_t i = 0; i < kMatchLengths.size() && kMatchLengths[i] <= longest; ++i) {
      const Lanes& after = ahead[std::min(p + kMatchLengths[i], size) % kRingSize];
      const Quad low = after.low + kMatchExtra, high = after.high + kMatchExtra;
      const Quad lowBetter = low < best.low, highBetter = high < best.high;  // all ones where cheaper
      const Quad choice = Quad{} + static_cast<std::int32_t>(1 + i);
      best = {Select(lowBetter, low, best.low), Select(highBetter, high, best.high)};
      chosen = {Select(lowBetter, choice, chosen.low), Select(highBetter, choice, chosen.high)};
    }
    Lanes& here = ahead[p % kRingSize];
    here = FromNextState(best);
    here.low += groupOpening;
    chosen = FromNextState(chosen);
    for (std::size_t s = 0; s < 4; ++s) {
      choices[p][s] = static_cast<std::uint8_t>(chosen.low[s]);
      choices[p][4 + s] = static_cast<std::uint8_t>(chosen.high[s]);
    }
  }

  std::vector<Item> items;
  std::size_t state = 0;
  for (std::size_t p = 0; p < size; state = (state + 1) % kStates) {
    const std::uint8_t choice = choices[p][state];
    if (choice == 0) {
      items.push_back({});
      ++p;
    } else {
      const std::uint8_t lengthIndex = choice - 1;
      items.push_back({true, lengthIndex, matches[p].distance});
      p += kMatchLengths[lengthIndex];
    }
  }
  return items;
}

}  // namespace qzpack
