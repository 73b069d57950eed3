// A program that holds no "EXE" resource: the update fails before any file
// is touched.
#include <gtest/gtest.h>

#include "payload/ExtractPayload.h"
#include "platform/Exception.h"
#include "platform/Streams.h"
#include "tests/support/TempFolder.h"

namespace payload::testing {
namespace {

using test_support::TempFolder;

TEST(MissingResource, TheUpdateFailsWithTheResourceName) {
  TempFolder folder;
  try {
    ExtractPayload(kPayloadResourceName, folder / kTargetFileName);
    ADD_FAILURE() << "no resource, yet the update ran";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "EXE リソースが見つかりません");
  }
  EXPECT_TRUE(folder.Names().empty());
  // The resource that is linked in is found under its own name and type only.
  EXPECT_NO_THROW(platform::TResourceStream("EMPTY", platform::RT_RCDATA));
  EXPECT_THROW(platform::TResourceStream("EMPTY", 3), platform::Exception);
}

}  // namespace
}  // namespace payload::testing
