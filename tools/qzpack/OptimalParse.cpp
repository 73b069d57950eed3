#include "tools/qzpack/OptimalParse.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "payload/Container.h"

namespace qzpack {
namespace {

using payload::kItemsPerGroup;
using payload::kMatchLengths;
using payload::kMaxMatch;

// The state of a position: how many items of the current group precede it
// (0: the next item opens a group and pays its flag byte).
constexpr std::size_t kStates = kItemsPerGroup;
constexpr int kGroupCost = 1 + kItemsPerGroup;  // flag byte and one byte per item
constexpr int kMatchExtra = 1;                  // a match's second byte

// Per state, a key: the cost of encoding everything from a position on,
// times kChoiceSpan, plus the item chosen there (0 a literal, 1 + i a match
// of kMatchLengths[i]). The smallest key is the cheapest continuation and,
// among equal costs, the literal and then the shortest match. The eight
// states are the eight 16-bit lanes of one vector (the width every x86-64
// has), so that all of them are weighed at once.
typedef std::int16_t Keys __attribute__((vector_size(kStates * sizeof(std::int16_t))));
constexpr int kChoiceSpan = 32;
constexpr std::int16_t kChoiceMask = kChoiceSpan - 1;
static_assert(kChoiceSpan > 1 + kMatchLengths.size());

inline Keys Min(Keys a, Keys b) {
  return a < b ? a : b;
}

// The state after one more item: state s takes what state s + 1 (mod 8) has.
// A rotation of the whole vector by one lane, written as shifts of its two
// halves, which every x86-64 does in a few instructions (a lane shuffle
// would be taken apart lane by lane).
typedef std::uint64_t Halves __attribute__((vector_size(sizeof(Keys))));
inline Keys FromNextState(Keys keys) {
  const Halves halves = reinterpret_cast<Halves>(keys);
  const Halves swapped = __builtin_shufflevector(halves, halves, 1, 0);
  return reinterpret_cast<Keys>(halves >> 16 | swapped << 48);
}

// Costs are kept relative to the cost at a recent position, moved every
// kRebaseInterval positions. Between positions at most kRebaseInterval
// before and kMaxMatch after that one, a cost differs from it by less than
// kCostSpread: a byte costs at most 9/8 as a literal, a state at most one
// group more than another, and a position inside a match is left by at most
// kMaxMatch - 1 literals. So every key stays well inside 16 bits.
constexpr std::size_t kRebaseInterval = kMaxMatch;
constexpr int kCostSpread = 200;
constexpr int kKeySpread = kCostSpread * kChoiceSpan;

// Lengths beyond the longest match are weighed too, so that every position
// runs the same instructions; they are lifted by kUnavailable, above every
// key that can be reached, and can never win.
constexpr int kUnavailable = 2 * kKeySpread + kChoiceSpan;
static_assert(kUnavailable + kKeySpread + 2 * kChoiceSpan < 32768);

// Per longest match, what a match of each table length adds to the key
// after it: its second byte and its choice, and kUnavailable if the
// longest match is shorter.
using MatchAdds = std::array<Keys, kMatchLengths.size()>;
constexpr std::array<MatchAdds, kMaxMatch + 1> kMatchAdds = [] {
  std::array<MatchAdds, kMaxMatch + 1> adds{};
  for (std::size_t longest = 0; longest <= kMaxMatch; ++longest)
    for (std::size_t i = 0; i < kMatchLengths.size(); ++i)
      adds[longest][i] += static_cast<std::int16_t>(kMatchExtra * kChoiceSpan + 1 + i +
                                                    (kMatchLengths[i] <= longest ? 0 : kUnavailable));
  return adds;
}();

// The smallest key over the matches from a position, whose successor's keys
// are at next[0] and the keys of the positions after it follow.
template <std::size_t... I>
inline Keys BestMatch(const Keys* next, const MatchAdds& adds, std::index_sequence<I...>) {
  Keys best = Keys{} + std::numeric_limits<std::int16_t>::max();
  ((best = Min(best, next[kMatchLengths[I] - 1] + adds[I])), ...);
  return best;
}

// The keys of the positions being weighed and of the kMaxMatch after them,
// in a buffer that holds kBlock positions and moves down by kBlock at a
// time, carrying the last kMaxMatch with it.
constexpr std::size_t kBlock = 4096;

// The choices of the eight states, five bits each, are noted in the 40 bits
// of the position's record above its match.
constexpr unsigned kChoiceBits = 5;
static_assert(kChoiceSpan == 1 << kChoiceBits);
static_assert(kMatchRecordBits + kStates * kChoiceBits <= 64);
constexpr PositionRecord kMatchPart = (PositionRecord{1} << kMatchRecordBits) - 1;

// Packs the eight choices, each in the low bits of its lane, into the low
// 40 bits, state s at bit 5 * s: pairs of lanes merge within their 32 bits,
// pairs of those within their 64, and the two halves last, a few vector
// instructions in place of a score of scalar ones.
typedef std::uint32_t Words __attribute__((vector_size(sizeof(Keys))));
std::uint64_t PackChoices(Keys chosen) {
  Words pairs = reinterpret_cast<Words>(chosen);
  pairs = (pairs | pairs >> (16 - kChoiceBits)) & ((1u << 2 * kChoiceBits) - 1);
  Halves quads = reinterpret_cast<Halves>(pairs);
  quads = (quads | quads >> (32 - 2 * kChoiceBits)) & ((std::uint64_t{1} << 4 * kChoiceBits) - 1);
  return quads[0] | quads[1] << 4 * kChoiceBits;
}

}  // namespace

std::vector<Item> ParseOptimally(std::span<PositionRecord> records,
                                 const std::function<void(std::size_t)>& awaitFrom) {
  const std::size_t size = records.size();
  // Backwards over the positions: at the end of the data, and past it, every
  // state costs nothing more (padding completes the group already paid for).
  std::vector<Keys> keys(kBlock + kMaxMatch + 1, Keys{});
  std::size_t blockStart = size / kBlock * kBlock;
  if (awaitFrom) awaitFrom(blockStart);
  Keys next{};
  const Keys groupOpening = {kGroupCost * kChoiceSpan, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t p = size; p-- > 0;) {
    if (p < blockStart) {
      std::copy_n(keys.begin(), kMaxMatch + 1, keys.begin() + kBlock);
      blockStart -= kBlock;
      if (awaitFrom) awaitFrom(blockStart);
    }
    Keys* here = &keys[p - blockStart];
    const PositionRecord match = records[p] & kMatchPart;
    const Keys matched = BestMatch(here + 1, kMatchAdds[MatchOf(match).length],
                                   std::make_index_sequence<kMatchLengths.size()>());
    // The literal leads to the next position with choice 0; the key of the
    // state reached after the item becomes that of the state before it.
    const Keys best = FromNextState(Min(matched, next)) + groupOpening;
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

  // At most one item per byte; memory not reached is never touched.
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
