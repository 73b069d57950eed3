/*
 * Checks the memory stream's reading, writing, growth and saving against known bytes. Writes and
 * reads share one position, so a test that reads back what it wrote must first seek to the start.
 * Saving ignores that position, and a failed write leaves the size as it was.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/Exception.h"
#include "platform/Streams.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestContainers.h"

namespace payload::testing {
namespace {

using platform::TMemoryStream;
using platform::TSeekOrigin;
using test_support::ReadFileBytes;
using test_support::TempFolder;

TEST(MemoryStream, AppendsAndReadsBackFromPositionZero) {
  TMemoryStream stream;
  Bytes part(70000);
  // The period of 251 divides no power of two, so a block shifted by such a length shows up as a
  // difference.
  for (std::size_t i = 0; i < part.size(); ++i) part[i] = std::uint8_t(i % 251);
  stream.WriteBuffer(part.data(), part.size());
  stream.WriteBuffer(part.data(), 10);
  ASSERT_EQ(stream.Size(), 70010u);
  EXPECT_EQ(stream.Seek(0, TSeekOrigin::soBeginning), 0);
  Bytes back(80000);
  EXPECT_EQ(stream.Read(back.data(), back.size()), 70010u);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), back.begin()));
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 10, back.begin() + 70000));
  EXPECT_EQ(stream.Read(back.data(), 1), 0u);
}

TEST(MemoryStream, GrowthBeyondAddressableMemoryFails) {
  TMemoryStream stream;
  const std::uint8_t byte = 1;
  stream.WriteBuffer(&byte, 1);
  try {
    // 1 + (max - 1) is exactly max, so the new size doesn't wrap round to a small one.
    stream.WriteBuffer(&byte, std::numeric_limits<std::size_t>::max() - 1);
    ADD_FAILURE() << "grew without limit";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "メモリストリームの拡大中にメモリが足りなくなりました");
  }
  EXPECT_EQ(stream.Size(), 1u);
}

TEST(MemoryStream, SavesTheWholeContentsWhateverThePosition) {
  TempFolder folder;
  TMemoryStream stream;
  const Bytes bytes = {'a', 'b', 'c', 'd'};
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.Seek(2, TSeekOrigin::soBeginning);
  stream.SaveToFile(folder / "out");
  EXPECT_EQ(ReadFileBytes(folder / "out"), bytes);
}

}  // namespace
}  // namespace payload::testing
