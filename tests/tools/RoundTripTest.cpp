// Containers made by the packer decode, with the program's own decoder, to
// exactly the packed bytes, and their streams end exactly where their
// encoded-size field says: sizes around the window and block size, runs,
// periods at and beside the distance limits, incompressible data, random
// inputs and real program files.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "payload/Container.h"
#include "tests/support/TestContainers.h"
#include "tests/tools/TestData.h"
#include "tools/qzpack/ContainerCheck.h"
#include "tools/qzpack/FileIo.h"
#include "tools/qzpack/Packer.h"

namespace {

using qzpack_test::Periodic;
using qzpack_test::RandomBytes;
using Bytes = std::vector<std::uint8_t>;

// The check passes, and by the plain reading of the format the stream gives
// back the data and needs its every byte: without the last one the final
// group runs past the end.
void ExpectRoundTrip(const Bytes& data) {
  const Bytes container = qzpack::PackContainer(data);
  ASSERT_EQ(qzpack::CheckAndDecode(container), data);
  ASSERT_EQ(payload::ReadSizeField(&container[payload::kEncodedSizeOffset]),
            container.size() - payload::kHeaderSize);
  EXPECT_EQ(payload::testing::ReferenceDecode(container), data);
  EXPECT_EQ(payload::testing::ReferenceDecode(std::span(container).first(container.size() - 1)),
            std::nullopt);
}

using Case = qzpack_test::NamedInput;

class PackerRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(PackerRoundTrip, DecodesToTheInput) {
  ExpectRoundTrip(GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeInputs, PackerRoundTrip,
    testing::Values(Case{"empty", {}}, Case{"one_byte", {0xFF}}, Case{"size_16383", Periodic(16383, 300, 1)},
                    Case{"size_16384", Periodic(16384, 301, 2)}, Case{"size_16385", Periodic(16385, 302, 3)},
                    Case{"size_32768", RandomBytes(32768, 4, 16)},
                    Case{"size_49153", Periodic(49153, 999, 5)}, Case{"zeros", Bytes(100000, 0)},
                    Case{"period_1", Bytes(70000, 0xA7)}, Case{"period_4095", Periodic(40000, 4095, 6)},
                    Case{"period_4096", Periodic(40000, 4096, 7)},
                    Case{"period_16384", Periodic(60000, 16384, 8)},
                    Case{"incompressible", RandomBytes(50000, 9)}),
    qzpack_test::NameOf);

TEST(PackerRandomInputs, DecodeToTheInputAndEndAtTheEncodedSize) {
  std::mt19937 random(2718);
  for (unsigned round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t size = random() % 3000;
    const unsigned alphabets[] = {1, 2, 4, 16, 256};
    const Bytes data = round % 3 == 0   ? payload::testing::ProgramLikeData(size, round)
                       : round % 3 == 1 ? RandomBytes(size, round, alphabets[random() % 5])
                                        : Periodic(size, 1 + random() % 5000, round);
    ExpectRoundTrip(data);
  }
}

class PackerRealFiles : public testing::TestWithParam<std::string> {};

TEST_P(PackerRealFiles, DecodeToTheFileAndShrinkIt) {
  const Bytes data = qzpack_test::ReadInputFile(GetParam());
  EXPECT_LT(qzpack::PackContainer(data).size(), data.size());
  ExpectRoundTrip(data);
}

INSTANTIATE_TEST_SUITE_P(ProgramFiles, PackerRealFiles,
                         testing::Values(DEMO_PROGRAM_PATH, qzpack_test::kMingwDll,
                                         "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"));

}  // namespace
