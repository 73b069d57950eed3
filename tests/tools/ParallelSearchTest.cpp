// The match search split into segments on several threads finds, at every
// position, the length that one search over the whole data finds, with a
// distance that really reproduces that many bytes; and the parse, given the
// matches as they are found, reads none before it has waited for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/TestData.h"
#include "tools/qzpack/OptimalParse.h"
#include "tools/qzpack/ParallelSearch.h"

namespace {

using qzpack::LongestMatch;
using qzpack::SearchSplit;
using qzpack_test::Periodic;
using qzpack_test::RandomBytes;
using Bytes = std::vector<std::uint8_t>;

std::vector<LongestMatch> Search(const Bytes& data, SearchSplit split) {
  qzpack::ParallelMatchSearch search(data, split);
  search.AwaitFrom(0);
  const qzpack::PositionTable table = search.Table();
  std::vector<LongestMatch> matches;
  for (std::size_t p = 0; p < data.size(); ++p) matches.push_back(qzpack::MatchOf(table.MatchRecordAt(p)));
  return matches;
}

// Whether the match copies its length from its distance (code 0: the whole
// window back), reading zeros before the data and agreeing with anything
// past its end.
bool Reproduces(const Bytes& data, std::size_t at, const LongestMatch& match) {
  const std::size_t distance = match.distance == 0 ? 16384 : match.distance;
  for (std::size_t i = 0; i < match.length && at + i < data.size(); ++i) {
    const std::uint8_t source = at + i >= distance ? data[at + i - distance] : 0;
    if (source != data[at + i]) return false;
  }
  return true;
}

// Lines of a few words, as in a source file: many short and medium matches.
Bytes Text(std::size_t size, unsigned seed) {
  const std::string words[] = {"#define ", "GL_", "TEXTURE", "_2D ", "0x8", "06", "F\n", "BINDING"};
  const Bytes picks = RandomBytes(size, seed, 8);
  Bytes text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text.insert(text.end(), words[picks[i]].begin(), words[picks[i]].end());
  text.resize(size);
  return text;
}

// Runs of zeros and repeats at the whole window's distance between random
// stretches: matches of 128 bytes across segment edges, into the window's
// initial zeros and at distance code 0.
Bytes RunsAndRepeats(std::size_t size, unsigned seed) {
  Bytes bytes = RandomBytes(size, seed);
  for (std::size_t start = 0; start + 600 < size; start += 5003) std::fill_n(bytes.begin() + start, 600, 0);
  for (std::size_t at = 16384; at < size; at += 3) bytes[at] = at % 7 == 0 ? bytes[at] : bytes[at - 16384];
  return bytes;
}

// Stretches where every match runs 128 bytes, long enough for the search
// to go on by the chains of its last positions, each ended by random bytes
// or by bytes that repeat from further back than the distances reach.
Bytes RepeatsThatEnd(unsigned seed) {
  Bytes bytes;
  for (unsigned round = 0; round < 4; ++round) {
    const Bytes stretch = round % 2 == 0 ? qzpack_test::Fibonacci(9000 + 1000 * round)
                                         : Periodic(12000, 61 + round, seed + round);
    bytes.insert(bytes.end(), stretch.begin(), stretch.end());
    const Bytes noise =
        round == 2 ? Bytes(bytes.end() - 5000, bytes.end() - 3000) : RandomBytes(700, seed + 9);
    bytes.insert(bytes.end(), noise.begin(), noise.end());
  }
  return bytes;
}

using Case = qzpack_test::NamedInput;

class SplitSearch : public testing::TestWithParam<Case> {};

TEST_P(SplitSearch, FindsTheLengthsOfOneWholeSearch) {
  const Bytes& data = GetParam().data;
  const std::vector<LongestMatch> whole = Search(data, {data.size(), 1});
  for (std::size_t at = 0; at < data.size(); ++at)
    ASSERT_TRUE(Reproduces(data, at, whole[at])) << "at " << at;

  // The last entries cut short segments at the end, growing to the longest.
  const SearchSplit splits[] = {{4095, 1},   {4096, 3},        {4097, 4},     {10000, 2},        {16384, 8},
                                {65536, 16}, {65536, 4, 4096}, {20000, 3, 7}, {65536, 16, 16384}};
  for (const SearchSplit& split : splits) {
    SCOPED_TRACE("segments of " + std::to_string(split.segmentSize) + " on " + std::to_string(split.threads) +
                 ", from " + std::to_string(split.endSegmentSize) + " at the end");
    const std::vector<LongestMatch> parts = Search(data, split);
    ASSERT_EQ(parts.size(), whole.size());
    for (std::size_t at = 0; at < data.size(); ++at) {
      ASSERT_EQ(parts[at].length, whole[at].length) << "at " << at;
      ASSERT_TRUE(Reproduces(data, at, parts[at])) << "at " << at;
    }
  }
}

// Of the distances that give the longest match the nearest is taken, so
// that the output does not depend on how the search reaches it.
TEST_P(SplitSearch, TakesTheNearestOfTheLongestMatches) {
  const Bytes& data = GetParam().data;
  const std::vector<LongestMatch> whole = Search(data, {data.size(), 1});
  // The first positions, every nearer distance tried at each.
  for (std::size_t at = 0; at < std::min<std::size_t>(data.size(), 12000); ++at) {
    const LongestMatch match = whole[at];
    if (match.length == 0 || match.distance == 0) continue;  // code 0 is taken only where it is longer
    const std::size_t length = std::min<std::size_t>(match.length, data.size() - at);
    for (std::uint16_t nearer = 1; nearer < match.distance; ++nearer) {
      const bool reproduces = at >= nearer ? std::equal(&data[at], &data[at] + length, &data[at - nearer])
                                           : Reproduces(data, at, {match.length, nearer});
      ASSERT_FALSE(reproduces) << "at " << at << ", distance " << nearer;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SplitSearch,
    testing::Values(Case{"text", Text(150000, 1)}, Case{"random", RandomBytes(70000, 2)},
                    Case{"four_letters", RandomBytes(70000, 3, 4)},
                    Case{"runs_and_repeats", RunsAndRepeats(90000, 4)},
                    Case{"period_4095", Periodic(50000, 4095, 5)}, Case{"zeros", Bytes(70000, 0)},
                    Case{"fibonacci", qzpack_test::Fibonacci(60000)},
                    Case{"thue_morse", qzpack_test::ThueMorse(60001)},
                    Case{"repeats_that_end", RepeatsThatEnd(6)},
                    Case{"demo_program", qzpack_test::ReadInputFile(DEMO_PROGRAM_PATH)},
                    Case{"mingw_dll", qzpack_test::ReadInputFile(qzpack_test::kMingwDll)}),
    qzpack_test::NameOf);

// Blocks that lie wholly in a segment of the packer's own split and whose
// positions all have one match of 128 bytes note it once, so that the
// tests above, which read every match through the table, cover it; random
// data has no such block.
TEST(SharedMatches, StandForTheRecordsOfWholeBlocksOfOneMatch) {
  const struct {
    const char* name;
    Bytes data;
    std::size_t firstBlock;  // the first block that shares, and every whole block after it
    LongestMatch match;
  } cases[] = {{"zeros", Bytes(70000, 0), 0, {128, 1}},
               {"period 4095", Periodic(50000, 4095, 5), 1, {128, 4095}},
               {"random", RandomBytes(70000, 2), 70000 / qzpack::kRecordBlock, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzpack::ParallelMatchSearch search(c.data, qzpack::SplitForThisMachine(c.data.size()));
    search.AwaitFrom(0);
    const qzpack::PositionTable table = search.Table();
    for (std::size_t block = 0; block < c.data.size() / qzpack::kRecordBlock; ++block)
      EXPECT_EQ(table.SharedMatch(block), block < c.firstBlock ? 0 : qzpack::RecordOf(c.match)) << block;
  }
}

// The parse is given matches that are all "none" until it asks for a
// position; then those from there on are filled in. Had it read one before
// asking, its choices would differ from those of the parse over all matches.
// Both of its passes, over single positions and over pairs, are checked.
TEST(ParseWhileSearching, ReadsOnlyMatchesItHasWaitedFor) {
  for (const bool inPairs : {false, true}) {
    if (inPairs && !qzpack::PairsOfPositionsAvailable()) continue;
    SCOPED_TRACE(inPairs ? "in pairs" : "one at a time");
    for (const Bytes& data : {Text(30001, 6), RunsAndRepeats(40000, 7), Bytes(9000, 0)}) {
      std::vector<qzpack::PositionRecord> found;
      for (const LongestMatch& match : Search(data, {data.size(), 1}))
        found.push_back(qzpack::RecordOf(match));
      std::vector<qzpack::PositionRecord> arriving(found.size(), qzpack::RecordOf({}));
      std::size_t filledFrom = found.size();
      const auto fill = [&](std::size_t first) {
        ASSERT_LE(first, filledFrom);  // positions only ever move towards the start
        std::copy(found.begin() + first, found.begin() + filledFrom, arriving.begin() + first);
        filledFrom = first;
      };
      const std::size_t size = qzpack::WeighOptimally({arriving, {}}, fill, inPairs).streamSize;
      EXPECT_EQ(filledFrom, 0u);
      EXPECT_EQ(size, qzpack::WeighOptimally({found, {}}, {}, inPairs).streamSize);
      for (std::size_t p = 0; p < found.size(); ++p) ASSERT_EQ(arriving[p], found[p]) << "position " << p;
    }
  }
}

}  // namespace
