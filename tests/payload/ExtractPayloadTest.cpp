// The update: the container linked in as "EXE" decoded over the target.
#include <gtest/gtest.h>
#include <unistd.h>

#include "payload/DecodePayload.h"
#include "payload/ExtractPayload.h"
#include "platform/Exception.h"
#include "tests/payload/Fixtures.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace payload::testing {
namespace {

using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

// target is built from folder, so folder must stay declared before it. The expression folder / ""
// already ends in the separator, and the name is simply appended.
class ExtractPayloadTest : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string target = folder / "" + kTargetFileName;
  const Bytes program = FixtureProgram();
};

TEST_F(ExtractPayloadTest, WritesTheDecodedProgramOverALongerOldFile) {
  // The old file has 210000 bytes against 70000 new ones, so a tail left behind would show. The
  // second call then replaces the program with itself, and the final listing finds no helper file
  // beside it.
  WriteFileBytes(target, ProgramLikeData(3 * kFixtureProgramSize, 99));
  EXPECT_EQ(ExtractPayload(kPayloadResourceName, target), 0);
  EXPECT_EQ(ReadFileBytes(target), program);
  EXPECT_EQ(ExtractPayload(kPayloadResourceName, target), 0);
  EXPECT_EQ(ReadFileBytes(target), program);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{kTargetFileName});
}

TEST_F(ExtractPayloadTest, UsesTheFolderAsAPlainPrefix) {
  ExtractPayload(kPayloadResourceName, folder / "Game" + kTargetFileName);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{std::string("Game") + kTargetFileName});
}

TEST_F(ExtractPayloadTest, AnEmptyFolderPartWritesIntoTheCurrentFolder) {
  // getcwd allocates the buffer here, which free releases below. The working directory belongs to
  // the whole process, so it is put back before the result is checked.
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  const int result = ExtractPayload(kPayloadResourceName, std::string() + kTargetFileName);
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(target), program);
}

TEST_F(ExtractPayloadTest, AContainerOfZeroBytesLeavesAnEmptyFile) {
  // Old content comes first, so an empty file proves that the target was replaced.
  WriteFileBytes(target, program);
  ExtractPayload("EMPTY", target);
  EXPECT_EQ(ReadFileBytes(target), Bytes{});
}

TEST_F(ExtractPayloadTest, ADamagedContainerLeavesTheTargetUntouched) {
  const Bytes old = ProgramLikeData(5000, 5);
  WriteFileBytes(target, old);
  for (const char* resource : {"BADSIG", "TRUNCATED"}) {
    SCOPED_TRACE(resource);
    // The inner handler checks the text and rethrows, since EXPECT_THROW sees the type alone. The
    // old bytes must survive both a bad signature and a stream that breaks off halfway.
    EXPECT_THROW(
        try { ExtractPayload(resource, target); } catch (const PayloadDamaged& error) {
          EXPECT_STREQ(error.what(), "アップデートデータが破損しています");
          throw;
        },
        PayloadDamaged);
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{kTargetFileName});
  }
}

TEST_F(ExtractPayloadTest, AMissingFolderFailsWithTheFullPath) {
  const std::string path = folder / "missing/" + kTargetFileName;
  try {
    ExtractPayload(kPayloadResourceName, path);
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(std::string(error.what()), "ファイル " + path + " を作成できません");
  }
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace payload::testing
