// The packer's stream is the smallest the format can express: on small
// inputs its size equals an optimum computed here independently, straight
// from the format's rules, and it decodes back to the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/tools/TestData.h"
#include "tools/qzpack/ContainerCheck.h"
#include "tools/qzpack/Packer.h"

namespace {

using qzpack_test::Periodic;
using qzpack_test::RandomBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kLengths[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 24, 32, 64, 128};

// For each position, how many bytes from there on some allowed distance
// (1..4,095 or 16,384) reproduces; bytes before the data are zeros.
std::vector<std::size_t> LongestCopies(const Bytes& data) {
  const std::size_t n = data.size();
  std::vector<std::size_t> longest(n, 0), run(n + 1, 0);
  std::vector<std::size_t> distances;
  for (std::size_t d = 1; d <= 4095; ++d) distances.push_back(d);
  distances.push_back(16384);
  for (std::size_t d : distances) {
    for (std::size_t p = n; p-- > 0;) {
      const std::uint8_t source = p >= d ? data[p - d] : 0;
      run[p] = source == data[p] ? run[p + 1] + 1 : 0;
      longest[p] = std::max(longest[p], run[p]);
    }
  }
  return longest;
}

// The fewest stream bytes, searched forwards over (position, items already
// in the open group): a group costs its flag byte and eight one-byte items
// when its first item is placed, a match one byte more. A match may run past
// the end of the data; the last group is padded.
std::size_t OptimalStreamSize(const Bytes& data) {
  const std::size_t n = data.size();
  if (n == 0) return 9;  // the decoder always reads one group
  const std::vector<std::size_t> longest = LongestCopies(data);
  constexpr std::size_t kUnreached = std::numeric_limits<std::size_t>::max();
  std::vector<std::array<std::size_t, 8>> cost(n + 1);
  for (auto& states : cost) states.fill(kUnreached);
  cost[0][0] = 0;
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t k = 0; k < 8; ++k) {
      if (cost[p][k] == kUnreached) continue;
      const std::size_t base = cost[p][k] + (k == 0 ? 9 : 0);
      std::size_t& literal = cost[p + 1][(k + 1) % 8];
      literal = std::min(literal, base);
      for (unsigned length : kLengths) {
        if (longest[p] < std::min<std::size_t>(length, n - p)) continue;
        std::size_t& match = cost[std::min(p + length, n)][(k + 1) % 8];
        match = std::min(match, base + 1);
      }
    }
  }
  return *std::min_element(cost[n].begin(), cost[n].end());
}

Bytes Text(std::size_t size) {
  const std::string words[] = {"the ", "window ", "of ", "sixteen ", "kilobytes ", "holds ", "zeros ", "\n"};
  const Bytes picks = RandomBytes(size, 5, 8);
  Bytes text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text.insert(text.end(), words[picks[i]].begin(), words[picks[i]].end());
  text.resize(size);
  return text;
}

Bytes ZeroRuns(std::size_t size) {
  Bytes bytes = RandomBytes(size, 6);
  for (std::size_t start = 0; start < size; start += 700)
    std::fill(bytes.begin() + start, bytes.begin() + std::min(size, start + 300 + start % 211), 0);
  return bytes;
}

// A random block and, right behind it, the block again with sparse changes:
// only the distance that reaches the whole window back finds the repeat.
Bytes WindowPeriod(std::size_t extra) {
  Bytes bytes = Periodic(16384 + extra, 16384, 7);
  for (std::size_t at = 16384; at < bytes.size(); at += 97) bytes[at] ^= 0x5A;
  return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Case = qzpack_test::NamedInput;

class PackerOptimality : public testing::TestWithParam<Case> {};

TEST_P(PackerOptimality, StreamIsTheSmallestAndDecodesToTheInput) {
  const Bytes& data = GetParam().data;
  const Bytes container = qzpack::PackContainer(data);
  EXPECT_EQ(container.size() - 8, OptimalStreamSize(data));
  EXPECT_EQ(qzpack::CheckAndDecode(container), data);
}

// Segments shorter than the distance limit, around it and around the
// window's zeros put segment edges inside most matches.
TEST_P(PackerOptimality, StaysTheSmallestWhateverTheSearchSplit) {
  const Bytes& data = GetParam().data;
  const std::size_t optimum = OptimalStreamSize(data);
  const qzpack::SearchSplit splits[] = {{7, 2},    {100, 3},  {1000, 1},    {4095, 2},
                                        {4096, 3}, {4097, 4}, {1000, 2, 5}, {4096, 3, 100}};
  for (const qzpack::SearchSplit& split : splits) {
    SCOPED_TRACE("segments of " + std::to_string(split.segmentSize) + " on " + std::to_string(split.threads) +
                 ", from " + std::to_string(split.endSegmentSize) + " at the end");
    const Bytes container = qzpack::PackContainer(data, split);
    EXPECT_EQ(container.size() - 8, optimum);
    EXPECT_EQ(qzpack::CheckAndDecode(container), data);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SmallInputs, PackerOptimality,
    testing::Values(Case{"empty", {}}, Case{"one_byte", {0x41}}, Case{"two_zeros", {0, 0}},
                    Case{"seventeen_bytes", {1, 2, 3, 1, 2, 3, 1, 2, 3, 9, 1, 2, 3, 1, 2, 3, 4}},
                    Case{"random", RandomBytes(3000, 1)}, Case{"four_letters", RandomBytes(3000, 2, 4)},
                    Case{"two_letters", RandomBytes(1500, 3, 2)}, Case{"text", Text(3000)},
                    Case{"zero_runs", ZeroRuns(3000)},
                    Case{"short_periods", Concat(Periodic(1000, 7, 4), Periodic(1001, 50, 8))},
                    Case{"window_period", WindowPeriod(2000)}),
    qzpack_test::NameOf);

// Long enough for the parse to pass over blocks that repeat the one above
// them, between the edges where they stop repeating.
INSTANTIATE_TEST_SUITE_P(
    RepetitiveInputs, PackerOptimality,
    testing::Values(Case{"zeros", Bytes(30000, 0)}, Case{"period_100", Periodic(30001, 100, 9)},
                    Case{"fibonacci", qzpack_test::Fibonacci(30002)},
                    Case{"thue_morse", qzpack_test::ThueMorse(30003)},
                    Case{"zeros_and_random",
                         Concat(Concat(Bytes(20000, 0), RandomBytes(3000, 10)), Bytes(20000, 0))}),
    qzpack_test::NameOf);

}  // namespace
