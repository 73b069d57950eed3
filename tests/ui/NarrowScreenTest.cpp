// Run on a screen narrower than the main window (see CMakeLists.txt): the
// centring arithmetic gives a negative left, applied unchanged.
#include "location/InstallLocationStore.h"
#include "platform/Application.h"
#include "tests/support/qt/FormsFixture.h"
#include "ui/Unit1.h"

namespace ui_test {
namespace {

using NarrowScreenTest = FormsTest;

TEST_F(NarrowScreenTest, CentringGivesANegativeLeftAndKeepsIt) {
  location::WriteGameDir((temp_ / "game").string());
  CreateForms();
  ASSERT_EQ(platform::Screen->Width(), 400);
  EXPECT_EQ(Form1->Left(), (400 - 534) / 2);
  EXPECT_EQ(Form1->Left(), -67);
  EXPECT_EQ(Form1->Top(), (300 - 272) / 2);
}

}  // namespace
}  // namespace ui_test
