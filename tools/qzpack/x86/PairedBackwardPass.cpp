// The backward pass two positions at a time. A position's matches reach at
// least kMinMatch positions on, so those of a position and of the one before
// it are weighed at once, each in one half of a 256-bit vector, against keys
// already known; only the two literals are then taken in turn. The keys and
// choices are exactly those of the pass over single positions.
//
// Only the functions here that weigh pairs are compiled for AVX2, each by
// its own attribute, and all of them are internal to this file. Everything
// else, the inline functions and templates of other headers included, stays
// compiled for every x86-64: a copy compiled for AVX2 of a function other
// files use too could be the one the linker keeps for them.
#include <immintrin.h>

#include <array>
#include <cstring>
#include <vector>

#include "tools/qzpack/ParseKeys.h"

namespace qzpack::parse {
namespace {

constexpr std::size_t kLengths = kMatchLengths.size();

// Per pair of counts of allowed lengths (the lower position's, the upper's),
// the adds of every table length: the lower position's in the low eight
// lanes, the upper's in the high eight.
struct alignas(32) PairAdds {
  std::int16_t lanes[kLengths][2 * kStates];
};

// Made by the compiler, so that a run pays only for the rows it reads.
// Measured against joining each pair's adds from the two positions' rows
// of kMatchAdds (two 128-bit loads a length, 4 KB in all): the parse of
// the 16 MiB start of three Qt 6 libraries took 130 ms with this table and
// 151 ms without, of libstdc++ 15.3 ms and 18.8 ms (the best of 35 runs
// each); the table's 148 KB stay.
constexpr std::array<PairAdds, kLengthCounts* kLengthCounts> kPairAdds = [] {
  std::array<PairAdds, kLengthCounts * kLengthCounts> table{};
  for (std::size_t lower = 0; lower < kLengthCounts; ++lower)
    for (std::size_t upper = 0; upper < kLengthCounts; ++upper)
      for (std::size_t i = 0; i < kLengths; ++i)
        for (std::size_t lane = 0; lane < kStates; ++lane) {
          table[lower * kLengthCounts + upper].lanes[i][lane] = MatchAdd(lower, i);
          table[lower * kLengthCounts + upper].lanes[i][kStates + lane] = MatchAdd(upper, i);
        }
  return table;
}();

// The keys are kept twice, in the same layout: `atEven` is written a pair at
// a time at each pair's lower position (even within a block) and `atOdd` at
// its upper one. A pair of keys kMatchLengths[i] on is then always read from
// one earlier whole store of one of them, the only kind of load that a store
// still in flight can forward to. Both start 32-byte aligned at the stores.
struct KeyCopies {
  static constexpr std::size_t kLength = kBlock + kMaxMatch + 2;
  KeyCopies() : storage(2 * kLength + 4, Keys{}) {
    const auto misaligned = reinterpret_cast<std::uintptr_t>(storage.data()) % 32 / sizeof(Keys);
    atEven = storage.data() + misaligned;
    atOdd = atEven + kLength + 1;  // an odd number of entries on, so that its odd ones are aligned
  }
  void MoveDown() {
    for (Keys* keys : {atEven, atOdd}) std::memcpy(keys + kBlock, keys, (kMaxMatch + 1) * sizeof(Keys));
  }
  void Rebase(std::size_t from, std::size_t to, Keys base) {
    TakeOffKeys(atEven, from, to, base);
    TakeOffKeys(atOdd, from, to, base);
  }

  std::vector<Keys> storage;
  Keys* atEven;
  Keys* atOdd;
};

#define QZPACK_AVX2 __attribute__((target("avx2"), always_inline)) inline

template <std::size_t I>
QZPACK_AVX2 __m256i WeighLength(const Keys* atEven, const Keys* atOdd, std::size_t lower,
                                const PairAdds& adds) {
  constexpr std::size_t length = kMatchLengths[I];
  const Keys* after = (length % 2 == 0 ? atEven : atOdd) + lower + length;
  return _mm256_add_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(after)),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(adds.lanes[I])));
}

// The smallest of lengths First..First + Count - 1, as a tree of minimums,
// so that no long chain of them waits on the last load.
template <std::size_t First, std::size_t Count>
QZPACK_AVX2 __m256i BestOfLengths(const Keys* atEven, const Keys* atOdd, std::size_t lower,
                                  const PairAdds& adds) {
  if constexpr (Count == 1)
    return WeighLength<First>(atEven, atOdd, lower, adds);
  else
    return _mm256_min_epi16(BestOfLengths<First, Count / 2>(atEven, atOdd, lower, adds),
                            BestOfLengths<First + Count / 2, Count - Count / 2>(atEven, atOdd, lower, adds));
}

// As WithLiteral: the rotation by one lane is a byte alignment here.
QZPACK_AVX2 __m128i WithLiteral128(__m128i matched, __m128i successor) {
  const __m128i least = _mm_min_epi16(matched, successor);
  return _mm_add_epi16(_mm_alignr_epi8(least, least, 2), _mm_cvtsi32_si128(kGroupCost * kChoiceSpan));
}

// As PackChoices, for both halves at once: the lower position's choices
// come out in element 0, the upper's in element 2.
QZPACK_AVX2 __m256i PackPairChoices(__m256i chosen) {
  const __m256i pairs = _mm256_and_si256(_mm256_or_si256(chosen, _mm256_srli_epi32(chosen, 16 - kChoiceBits)),
                                         _mm256_set1_epi32((1 << 2 * kChoiceBits) - 1));
  const __m256i quads =
      _mm256_and_si256(_mm256_or_si256(pairs, _mm256_srli_epi64(pairs, 32 - 2 * kChoiceBits)),
                       _mm256_set1_epi64x((1 << 4 * kChoiceBits) - 1));
  const __m256i high = _mm256_srli_si256(quads, 8);
  return _mm256_or_si256(quads, _mm256_slli_epi64(high, 4 * kChoiceBits));
}

// Weighs positions end - 1 down to blockStart (an even number of them, all
// in the block that keys holds) in pairs. successor holds the keys
// of position end and gets those of start; what rebasing takes off the keys
// is added to rebased.
__attribute__((target("avx2"))) void WeighPairs(std::span<PositionRecord> records, std::size_t blockStart,
                                                std::size_t end, KeyCopies& keys, const PairAdds* pairAdds,
                                                Keys& successorKeys, std::int64_t& rebased) {
  Keys* const atEven = keys.atEven;
  Keys* const atOdd = keys.atOdd;
  const __m128i keyMask = _mm_set1_epi16(static_cast<std::int16_t>(~kChoiceMask));
  const __m256i choiceMask = _mm256_set1_epi16(kChoiceMask);
  __m128i successor = _mm_load_si128(reinterpret_cast<const __m128i*>(&successorKeys));
  // The keys of the position after successor's, which the shortest match
  // of each lower position reaches: kept from the pair before, so that the
  // pair does not wait for them to come back from memory.
  __m128i afterSuccessor = _mm_load_si128(reinterpret_cast<const __m128i*>(atEven + (end + 1 - blockStart)));
  for (std::size_t pairEnd = end; pairEnd > blockStart; pairEnd -= 2) {
    const std::size_t upper = pairEnd - 1, lower = pairEnd - 2;
    const std::size_t at = lower - blockStart;
    const PositionRecord upperMatch = records[upper] & kMatchPart;
    const PositionRecord lowerMatch = records[lower] & kMatchPart;
    const PairAdds& adds = pairAdds[kLengthCount[MatchOf(lowerMatch).length] * kLengthCounts +
                                    kLengthCount[MatchOf(upperMatch).length]];
    static_assert(kMatchLengths[0] == 3 && kMatchLengths[1] == 4);
    const __m256i others = BestOfLengths<1, kLengths - 1>(atEven, atOdd, at, adds);
    const __m256i shortestAdds = _mm256_load_si256(reinterpret_cast<const __m256i*>(adds.lanes[0]));
    const __m128i upperShortest =
        _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(atEven + at + 4)),
                      _mm256_extracti128_si256(shortestAdds, 1));
    const __m128i lowerShortest = _mm_add_epi16(afterSuccessor, _mm256_castsi256_si128(shortestAdds));
    const __m128i upperMatched = _mm_min_epi16(_mm256_extracti128_si256(others, 1), upperShortest);
    const __m128i lowerMatched = _mm_min_epi16(_mm256_castsi256_si128(others), lowerShortest);

    const __m128i upperBest = WithLiteral128(upperMatched, successor);
    __m128i upperKeys = _mm_and_si128(upperBest, keyMask);
    const __m128i lowerBest = WithLiteral128(lowerMatched, upperKeys);
    __m128i lowerKeys = _mm_and_si128(lowerBest, keyMask);

    const __m256i packed =
        PackPairChoices(_mm256_and_si256(_mm256_set_m128i(upperBest, lowerBest), choiceMask));
    records[lower] = lowerMatch | static_cast<PositionRecord>(_mm256_extract_epi64(packed, 0))
                                      << kMatchRecordBits;
    records[upper] = upperMatch | static_cast<PositionRecord>(_mm256_extract_epi64(packed, 2))
                                      << kMatchRecordBits;

    // At the lower position; the keys of the upper one and of its successor
    // are still to be stored, and are taken off in registers.
    RebaseAt(lower, static_cast<std::int16_t>(_mm_extract_epi16(lowerKeys, 0)), rebased, [&](Keys base) {
      const auto lanes = reinterpret_cast<__m128i>(base);
      lowerKeys = _mm_sub_epi16(lowerKeys, lanes);
      upperKeys = _mm_sub_epi16(upperKeys, lanes);
      successor = _mm_sub_epi16(successor, lanes);
      keys.Rebase(at + 2, at + kMaxMatch, base);
    });
    _mm256_store_si256(reinterpret_cast<__m256i*>(atEven + at), _mm256_set_m128i(upperKeys, lowerKeys));
    _mm256_store_si256(reinterpret_cast<__m256i*>(atOdd + at + 1), _mm256_set_m128i(successor, upperKeys));
    afterSuccessor = upperKeys;
    successor = lowerKeys;
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(&successorKeys), successor);
}

#undef QZPACK_AVX2

// The kernel that weighs pairs of positions.
class PairsOfPositions {
 public:
  void Weigh(std::span<PositionRecord> records, std::size_t blockStart, std::size_t end,
             std::int64_t& rebased) {
    // An odd number of positions (only in the last block): the last is
    // weighed alone, as the pass over single positions would.
    if ((end - blockStart) % 2 == 1) {
      const std::size_t p = --end;
      const std::size_t at = p - blockStart;
      successor_ = WeighOne(records[p], p, keys_.atEven + at + 1, successor_, rebased,
                            [&](Keys base) { keys_.Rebase(at + 1, at + kMaxMatch, base); });
      keys_.atEven[at] = keys_.atOdd[at] = successor_;
    }
    WeighPairs(records, blockStart, end, keys_, kPairAdds.data(), successor_, rebased);
  }
  // Both copies hold every key of the block; atEven holds those of its first
  // positions too, which atOdd gets from the block below.
  const Keys* BlockKeys() const { return keys_.atEven; }
  void MoveDown() { keys_.MoveDown(); }

 private:
  KeyCopies keys_;
  Keys successor_{};
};

}  // namespace

Weighing WeighBackwardsInPairs(const PositionTable& table,
                               const std::function<void(std::size_t)>& awaitFrom) {
  PairsOfPositions kernel;
  return WeighBlocks(table, awaitFrom, kernel);
}

}  // namespace qzpack::parse
