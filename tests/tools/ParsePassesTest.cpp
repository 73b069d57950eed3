// The parse's two passes, over single positions and over pairs of them,
// note exactly the same choices for every state of every position and find
// the same size, so that the packer's output does not depend on the
// processor it runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/TestData.h"
#include "tools/qzpack/OptimalParse.h"
#include "tools/qzpack/ParallelSearch.h"

namespace {

using qzpack::PositionRecord;
using qzpack_test::Periodic;
using qzpack_test::RandomBytes;
using Bytes = std::vector<std::uint8_t>;

std::vector<PositionRecord> FoundRecords(const Bytes& data) {
  qzpack::ParallelMatchSearch search(data, qzpack::SplitForThisMachine(data.size()));
  search.AwaitFrom(0);
  const qzpack::PositionTable table = search.Table();
  std::vector<PositionRecord> records;
  for (std::size_t p = 0; p < data.size(); ++p) records.push_back(table.MatchRecordAt(p));
  return records;
}

// Runs of zeros and of one repeated byte between random stretches: long
// matches, every count of allowed lengths, and keys that climb far between
// the points where they are rebased.
Bytes Runs(std::size_t size, unsigned seed) {
  Bytes bytes = RandomBytes(size, seed);
  for (std::size_t start = 0; start + 400 < size; start += 1201)
    std::fill_n(bytes.begin() + start, 129 + start % 271,
                static_cast<std::uint8_t>(start % 3 == 0 ? 0 : 'a'));
  return bytes;
}

using Case = qzpack_test::NamedInput;

class ParsePasses : public testing::TestWithParam<Case> {};

TEST_P(ParsePasses, PairsNoteTheChoicesOfSinglePositions) {
  if (!qzpack::PairsOfPositionsAvailable()) GTEST_SKIP() << "this processor has no AVX2";
  const Bytes& data = GetParam().data;
  // Every length around the edges of the parse's blocks of 4,096 positions,
  // odd and even, and the whole input.
  std::vector<std::size_t> lengths = {data.size()};
  for (std::size_t edge : {std::size_t{128}, std::size_t{4096}, std::size_t{8192}})
    for (std::size_t length = edge - 3; length <= edge + 3 && length <= data.size(); ++length)
      lengths.push_back(length);
  for (const std::size_t length : lengths) {
    SCOPED_TRACE("the first " + std::to_string(length) + " bytes");
    const std::vector<PositionRecord> found = FoundRecords({data.begin(), data.begin() + length});
    std::vector<PositionRecord> single = found, paired = found;
    const qzpack::Weighing singleWeighing = qzpack::WeighOptimally({single, {}}, {}, false);
    const qzpack::Weighing pairedWeighing = qzpack::WeighOptimally({paired, {}}, {}, true);
    EXPECT_EQ(pairedWeighing.streamSize, singleWeighing.streamSize);
    EXPECT_EQ(pairedWeighing.notedIn, singleWeighing.notedIn);
    for (std::size_t p = 0; p < length; ++p) ASSERT_EQ(paired[p], single[p]) << "position " << p;
  }
}

// On repetitive inputs (those of the optimality test's repetitive cases,
// there checked to give the smallest stream) whole blocks are passed over,
// noted in the block above them, and only while they repeat.
TEST(ParseRepeats, PassesOverBlocksOfRepetitiveInputs) {
  const Bytes inputs[] = {Bytes(30000, 0), Periodic(30001, 100, 9), qzpack_test::Fibonacci(30002),
                          qzpack_test::ThueMorse(30003)};
  for (const Bytes& data : inputs) {
    std::vector<PositionRecord> records = FoundRecords(data);
    const qzpack::Weighing weighing = qzpack::WeighOptimally({records, {}}, {}, false);
    ASSERT_EQ(weighing.notedIn.size(), data.size() / qzpack::kParseBlock + 1);
    std::size_t passedOver = 0;
    for (std::size_t block = 0; block < weighing.notedIn.size(); ++block) {
      const std::size_t noted = weighing.notedIn[block];
      ASSERT_GE(noted, block);
      if (noted == block) continue;
      ++passedOver;
      // Noted in the block above, or where that one is noted.
      EXPECT_EQ(noted, weighing.notedIn[block + 1]);
    }
    EXPECT_GE(passedOver, 2u);
  }
  // Blocks that differ are each weighed.
  std::vector<PositionRecord> random = FoundRecords(RandomBytes(30000, 11));
  const qzpack::Weighing weighing = qzpack::WeighOptimally({random, {}}, {}, false);
  for (std::size_t block = 0; block < weighing.notedIn.size(); ++block)
    EXPECT_EQ(weighing.notedIn[block], block);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ParsePasses,
    testing::Values(Case{"random", RandomBytes(9000, 1)}, Case{"four_letters", RandomBytes(20000, 2, 4)},
                    Case{"runs", Runs(30000, 3)}, Case{"period_4095", Periodic(12000, 4095, 4)},
                    Case{"zeros", Bytes(9000, 0)}, Case{"long_zeros", Bytes(30000, 0)},
                    Case{"thue_morse", qzpack_test::ThueMorse(30003)},
                    Case{"c_header", qzpack_test::ReadInputFile("/usr/share/mingw-w64/include/GL/glext.h")},
                    Case{"mingw_dll", qzpack_test::ReadInputFile(qzpack_test::kMingwDll)}),
    qzpack_test::NameOf);

}  // namespace
