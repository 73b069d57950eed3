// The program's digest and the update's checks against it: a container
// damaged in any one bit never puts a wrong program in place.
#include <gtest/gtest.h>

#include <cstdio>

#include "payload/Container.h"
#include "payload/DecodePayload.h"
#include "payload/ExtractPayload.h"
#include "payload/ProgramDigest.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestContainers.h"

namespace payload::testing {
namespace {

using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

void Fill(platform::TMemoryStream& stream, const Bytes& bytes) {
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.Seek(0, platform::TSeekOrigin::soBeginning);
}

TEST(ProgramDigest, IsXxh3Of128BitsInTheCanonicalOrderAndTheSameInBlocks) {
  // XXH3-128 of no bytes, as its authors publish it.
  const Digest empty = {0x99, 0xaa, 0x06, 0xd3, 0x01, 0x47, 0x98, 0xd8,
                        0x60, 0x01, 0xc3, 0x24, 0x46, 0x8d, 0x49, 0x7f};
  EXPECT_EQ(DigestOf(nullptr, 0), empty);
  // Around the stream's read block of 256 KiB.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{262143}, std::size_t{262144},
                           std::size_t{262145}, std::size_t{1048583}}) {
    SCOPED_TRACE(size);
    const Bytes data = ProgramLikeData(size, 3);
    platform::TMemoryStream stream;
    Fill(stream, data);
    EXPECT_EQ(DigestOf(stream), DigestOf(data.data(), data.size()));
  }
  Bytes one(1000, 0), other = one;
  other[999] = 1;
  EXPECT_NE(DigestOf(one.data(), one.size()), DigestOf(other.data(), other.size()));
}

// The build's digest file is the digest of what its container decodes to.
TEST(ProgramDigest, TheBuildTakesItOfTheProgramItsContainerHolds) {
  const Bytes container = ReadFileBytes(BUILT_CONTAINER);
  const auto program = ReferenceDecode(container);
  ASSERT_TRUE(program.has_value());
  const Bytes digest = ReadFileBytes(BUILT_DIGEST);
  const Digest expected = DigestOf(program->data(), program->size());
  EXPECT_EQ(digest, Bytes(expected.begin(), expected.end()));
}

class DamagedContainerTest : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string target = folder / kTargetFileName;

  // Runs the update from container with bit of byte flipped, over an old
  // file: it must refuse the container as damaged and leave the old file
  // whole, or write exactly program. Returns whether the damaged container
  // decodes to a wrong program, which only the digest tells.
  bool ExpectRefusedOrExact(const Bytes& container, const Digest& digest, const Bytes& program,
                            std::size_t byte, int bit) {
    Bytes damaged = container;
    damaged[byte] ^= static_cast<std::uint8_t>(1u << bit);
    platform::TMemoryStream source, decoded;
    Fill(source, damaged);
    bool wrongProgram = false;
    try {
      DecodePayload(source, decoded);
      wrongProgram =
          decoded.Size() != program.size() || !std::equal(program.begin(), program.end(), decoded.Memory());
    } catch (const PayloadDamaged&) {
    }
    const Bytes before = ReadFileBytes(target);
    source.Seek(0, platform::TSeekOrigin::soBeginning);
    try {
      ExtractContainer(source, digest, target);
      EXPECT_EQ(ReadFileBytes(target), program) << "byte " << byte << " bit " << bit;
    } catch (const PayloadDamaged& error) {
      EXPECT_STREQ(error.what(), "アップデートデータが破損しています");
      EXPECT_EQ(ReadFileBytes(target), before) << "byte " << byte << " bit " << bit;
    }
    return wrongProgram;
  }
  struct Flip {
    std::size_t byte;
    int bit;
  };
  void TryFlips(const Bytes& container, const std::vector<Flip>& flips) {
    const auto program = ReferenceDecode(container);
    ASSERT_TRUE(program.has_value());
    const Digest digest = DigestOf(program->data(), program->size());
    WriteFileBytes(target, Bytes(1000, 'o'));
    std::size_t wrongPrograms = 0;
    for (const Flip& flip : flips)
      wrongPrograms += ExpectRefusedOrExact(container, digest, *program, flip.byte, flip.bit);
    // Most flips keep the structure whole: the decode alone would ship them.
    EXPECT_GT(wrongPrograms, flips.size() / 2);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{kTargetFileName});
  }
};

TEST_F(DamagedContainerTest, EveryBitOfEveryByteOfASmallContainer) {
  const Bytes container = PackForTest(ProgramLikeData(700, 11));
  std::vector<Flip> flips;
  for (std::size_t byte = 0; byte < container.size(); ++byte)
    for (int bit = 0; bit < 8; ++bit) flips.push_back({byte, bit});
  TryFlips(container, flips);
}

// Every byte of the header, then one bit every 37 bytes through the stream.
TEST_F(DamagedContainerTest, SingleBitsOfTheBuiltProgramsContainer) {
  const Bytes container = ReadFileBytes(BUILT_CONTAINER);
  std::vector<Flip> flips;
  for (std::size_t byte = 0; byte < container.size(); byte += byte < kHeaderSize ? 1 : 37)
    flips.push_back({byte, static_cast<int>(byte % 8)});
  TryFlips(container, flips);
}

}  // namespace
}  // namespace payload::testing
