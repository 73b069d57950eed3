// The keys that the optimal parse weighs, shared by its backward passes:
// one over single positions in 128-bit vectors, which every x86-64 has, and
// one over pairs of positions in 256-bit vectors, where the processor has
// them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <utility>

#include "payload/Container.h"
#include "tools/qzpack/MatchFinder.h"
#include "tools/qzpack/OptimalParse.h"

namespace qzpack::parse {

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

// How many table lengths a longest match allows: those up to its length,
// which are the first ones of the table.
constexpr std::size_t kLengthCounts = kMatchLengths.size() + 1;
inline constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthCount = [] {
  std::array<std::uint8_t, kMaxMatch + 1> counts{};
  for (std::size_t longest = 0; longest <= kMaxMatch; ++longest)
    for (const std::uint8_t length : kMatchLengths) counts[longest] += length <= longest;
  return counts;
}();

// What a match of table length i adds to the key after it, where the first
// `count` lengths are allowed: its second byte and its choice, and
// kUnavailable where it is not allowed.
constexpr std::int16_t MatchAdd(std::size_t count, std::size_t i) {
  return static_cast<std::int16_t>(kMatchExtra * kChoiceSpan + 1 + i + (i < count ? 0 : kUnavailable));
}

// Per count of allowed lengths, the adds of every table length.
using MatchAdds = std::array<Keys, kMatchLengths.size()>;
inline constexpr std::array<MatchAdds, kLengthCounts> kMatchAdds = [] {
  std::array<MatchAdds, kLengthCounts> adds{};
  for (std::size_t count = 0; count < kLengthCounts; ++count)
    for (std::size_t i = 0; i < kMatchLengths.size(); ++i) adds[count][i] += MatchAdd(count, i);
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

// The keys of a position from its best match and its successor's keys: the
// literal leads to the successor with choice 0, and the key of the state
// reached after the item becomes that of the state before it; opening a
// group (state 0) pays for it.
inline Keys WithLiteral(Keys matched, Keys successor) {
  const Keys groupOpening = {kGroupCost * kChoiceSpan, 0, 0, 0, 0, 0, 0, 0};
  return FromNextState(Min(matched, successor)) + groupOpening;
}

// The keys of the positions being weighed and of the kMaxMatch after them,
// in a buffer that holds kBlock positions and moves down by kBlock at a
// time, carrying the last kMaxMatch with it.
constexpr std::size_t kBlock = kParseBlock;
static_assert(kBlock % kRebaseInterval == 0, "every block starts where the keys were rebased");

// The choices of the eight states, five bits each, are noted in the 40 bits
// of the position's record above its match.
static_assert(kChoiceSpan == 1 << kChoiceBits);
static_assert(kMatchRecordBits + kStates * kChoiceBits <= 64);

// Packs the eight choices, each in the low bits of its lane, into the low
// 40 bits, state s at bit 5 * s: pairs of lanes merge within their 32 bits,
// pairs of those within their 64, and the two halves last, a few vector
// instructions in place of a score of scalar ones.
typedef std::uint32_t Words __attribute__((vector_size(sizeof(Keys))));
inline std::uint64_t PackChoices(Keys chosen) {
  Words pairs = reinterpret_cast<Words>(chosen);
  pairs = (pairs | pairs >> (16 - kChoiceBits)) & ((1u << 2 * kChoiceBits) - 1);
  Halves quads = reinterpret_cast<Halves>(pairs);
  quads = (quads | quads >> (32 - 2 * kChoiceBits)) & ((std::uint64_t{1} << 4 * kChoiceBits) - 1);
  return quads[0] | quads[1] << 4 * kChoiceBits;
}

// Weighs one position: notes in its record the choices of its states and
// returns its keys. successors[0] holds the keys of the position after it,
// which are also given in successor, from a register, and the keys of the
// positions after that follow.
inline Keys WeighPosition(PositionRecord& record, const Keys* successors, Keys successor) {
  const PositionRecord match = record & kMatchPart;
  const Keys matched = BestMatch(successors, kMatchAdds[kLengthCount[MatchOf(match).length]],
                                 std::make_index_sequence<kMatchLengths.size()>());
  const Keys best = WithLiteral(matched, successor);
  record = match | PackChoices(best & kChoiceMask) << kMatchRecordBits;
  return best & static_cast<std::int16_t>(~kChoiceMask);
}

// The rebase step of both passes. At every kRebaseInterval-th position p
// the keys are rebased at p's key of state 0, firstKey: it is added to
// rebased, and takeOff(base), base holding it in every lane, takes it off
// the keys still to be read: p's own and those of the kMaxMatch - 1
// positions after it.
template <typename TakeOff>
inline void RebaseAt(std::size_t p, std::int16_t firstKey, std::int64_t& rebased, TakeOff takeOff) {
  if (p % kRebaseInterval != 0) return;
  rebased += firstKey;
  takeOff(Keys{} + firstKey);
}

// Takes base off the keys of positions from..to - 1 of a buffer of them.
inline void TakeOffKeys(Keys* keys, std::size_t from, std::size_t to, Keys base) {
  for (std::size_t q = from; q < to; ++q) keys[q] -= base;
}

// Weighs position p, whose successors' keys are given as for WeighPosition,
// and returns its keys, rebased as RebaseAt says: rebaseFollowing(base)
// takes the base off the keys of the kMaxMatch - 1 positions after p.
template <typename RebaseFollowing>
inline Keys WeighOne(PositionRecord& record, std::size_t p, const Keys* successors, Keys successor,
                     std::int64_t& rebased, RebaseFollowing rebaseFollowing) {
  Keys keys = WeighPosition(record, successors, successor);
  RebaseAt(p, keys[0], rebased, [&](Keys base) {
    keys -= base;
    rebaseFollowing(base);
  });
  return keys;
}

// Whether every position of a whole block allows every length of the table.
inline bool AllowEveryLength(const PositionTable& table, std::size_t blockStart) {
  if (table.SharedMatch(blockStart / kBlock) != 0) return true;  // a shared match is kMaxMatch bytes
  bool every = true;
  for (const PositionRecord record : table.records.subspan(blockStart, kBlock))
    every &= MatchOf(record).length == kMaxMatch;
  return every;
}

// The backward pass, block by block from the last, with a kernel that
// weighs the positions of a block: kernel.Weigh(records, blockStart, end,
// rebased) weighs positions end - 1 down to blockStart, adding what it
// rebases to rebased; kernel.BlockKeys() holds the keys of the block's positions
// and of the kMaxMatch after it, in order; kernel.MoveDown() moves the keys
// of the block's first kMaxMatch + 1 positions to the end of the buffer,
// where the block below reads them.
//
// A block whose positions all allow every length is weighed from the keys of
// the kMaxMatch positions after it alone. Where those equal the keys of its
// own first kMaxMatch positions (both rebased at their first, so both are
// relative to it), the block below, if its positions too allow every length,
// is weighed to the same keys and choices, and rebases by the same amount:
// it is passed over, and so is every such block after it. Runs of one byte,
// periodic data and other repetitive inputs reach this within a few blocks.
template <typename Kernel>
Weighing WeighBlocks(const PositionTable& table, const std::function<void(std::size_t)>& awaitFrom,
                     Kernel& kernel) {
  const std::span<PositionRecord> records = table.records;
  const std::size_t size = records.size();
  Weighing weighing{0, std::vector<std::size_t>(size / kBlock + 1)};
  std::size_t blockStart = size / kBlock * kBlock;
  if (awaitFrom) awaitFrom(blockStart);
  std::int64_t rebased = 0;
  for (std::size_t end = size;;) {
    const std::int64_t rebasedBefore = rebased;
    if (const PositionRecord shared = table.SharedMatch(blockStart / kBlock))
      std::fill(records.begin() + blockStart, records.begin() + end, shared);
    kernel.Weigh(records, blockStart, end, rebased);
    const std::size_t weighed = blockStart / kBlock;
    weighing.notedIn[weighed] = weighed;
    const Keys* keys = kernel.BlockKeys();
    const bool repeatable = end - blockStart == kBlock &&
                            std::memcmp(keys, keys + kBlock, kMaxMatch * sizeof(Keys)) == 0 &&
                            AllowEveryLength(table, blockStart);
    const std::int64_t rebasedPerBlock = rebased - rebasedBefore;
    for (;;) {
      if (blockStart == 0) {
        weighing.streamSize = static_cast<std::size_t>((rebased + kernel.BlockKeys()[0][0]) / kChoiceSpan);
        return weighing;
      }
      end = blockStart;
      blockStart -= kBlock;
      kernel.MoveDown();
      if (awaitFrom) awaitFrom(blockStart);
      if (!repeatable || !AllowEveryLength(table, blockStart)) break;
      weighing.notedIn[blockStart / kBlock] = weighed;
      rebased += rebasedPerBlock;
    }
  }
}

// The backward pass over pairs of positions; the processor must have AVX2.
// It notes the same choices as the pass over single positions, and finds
// the same.
Weighing WeighBackwardsInPairs(const PositionTable& table, const std::function<void(std::size_t)>& awaitFrom);

}  // namespace qzpack::parse
