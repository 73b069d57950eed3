// The program file's path formed from the recorded install folder.
#include <gtest/gtest.h>

#include "payload/ExtractPayload.h"

namespace payload::testing {
namespace {

struct TargetCase {
  const char* installDir;
  const char* target;
};

class TargetPathTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetPathTest, JoinsTheFolderAndTheProgramName) {
  EXPECT_EQ(TargetPath(GetParam().installDir), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, TargetPathTest,
    ::testing::Values(TargetCase{"/home/u/game/", "/home/u/game/luvanela2.exe"},  // as recorded
                      TargetCase{"/home/u/game", "/home/u/game/luvanela2.exe"},   // without its separator
                      TargetCase{"//", "//luvanela2.exe"},                        // a root as recorded
                      TargetCase{"/games//title/", "/games//title/luvanela2.exe"},
                      TargetCase{"/", "/luvanela2.exe"}, TargetCase{"relative", "relative/luvanela2.exe"},
                      TargetCase{"", "luvanela2.exe"}));

}  // namespace
}  // namespace payload::testing
