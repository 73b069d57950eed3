// Resources compiled into the module by windres are found by name and type.
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "platform/Streams.h"

namespace {

TEST(ModuleResources, RcdataIsFoundByNameWithItsExactBytes) {
  // The contents of resource-fixture.txt, embedded by the build as "FIXTURE".
  const std::string expected = "RCDATA fixture: bytes kept exactly.\n";

  platform::ResourceBytes found;
  ASSERT_TRUE(platform::FindModuleResource("FIXTURE", platform::RT_RCDATA, found));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data), found.size), expected);
  EXPECT_TRUE(platform::FindModuleResource("fixture", platform::RT_RCDATA, found))
      << "names ignore letter case";

  EXPECT_FALSE(platform::FindModuleResource("FIXTURE", 3, found)) << "another type";
  EXPECT_FALSE(platform::FindModuleResource("MISSING", platform::RT_RCDATA, found));
}

}  // namespace
