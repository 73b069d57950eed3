#include "tools/qzpack/OptimalParse.h"

#include <array>
#include <algorithm>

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

// The cost of encoding everything from a position on, for each state.
using Costs = std::array<std::int32_t, kStates>;
// Per state, the item chosen there: 0 a literal, 1 + i a match of kMatchLengths[i].
using Choices = std::array<std::uint8_t, kStates>;

// Costs are needed up to kMaxMatch positions ahead.
constexpr std::size_t kRingSize = 256;
static_assert(kRingSize > payload::kMaxMatch);

}  // namespace

std::vector<Item> ParseOptimally(std::span<const LongestMatch> matches) {
  const std::size_t size = matches.size();
  // Backwards over the positions: at the end of the data every state costs
  // nothing more (padding completes the group already paid for).
  std::vector<Costs> ahead(kRingSize, Costs{});
  std::vector<Choices> choices(size);
  for (std::size_t p = size; p-- > 0;) {
    // The cheapest continuation after one item, by the state that item
    // leads to; ties keep the literal and then the shorter match.
    Costs best = ahead[(p + 1) % kRingSize];
    Choices chosen{};
    const unsigned longest = matches[p].length;
    for (std::size_t i = 0; i < kMatchLengths.size() && kMatchLengths[i] <= longest; ++i) {
      const Costs& after = ahead[std::min(p + kMatchLengths[i], size) % kRingSize];
      for (std::size_t s = 0; s < kStates; ++s) {
        const std::int32_t cost = after[s] + kMatchExtra;
        const bool better = cost < best[s];
        best[s] = better ? cost : best[s];
        chosen[s] = better ? static_cast<std::uint8_t>(1 + i) : chosen[s];
      }
    }
    Costs& here = ahead[p % kRingSize];
    for (std::size_t s = 0; s < kStates; ++s) {
      const std::size_t next = (s + 1) % kStates;
      here[s] = best[next] + (s == 0 ? kGroupCost : 0);
      choices[p][s] = chosen[next];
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
