// What the main window's image control shows on Qt: the banner's bitmap as
// drawn, read back from the widget.
#include <QImage>
#include <QWidget>
#include <filesystem>

#include "location/InstallLocationStore.h"
#include "tests/support/qt/FormDriver.h"
#include "tests/support/qt/FormsFixture.h"
#include "ui/Unit1.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;

using BannerWidgetTest = FormsTest;

TEST_F(BannerWidgetTest, TheImageControlShowsTheBannerAsDrawn) {
  fs::create_directories(temp_ / "game");
  location::WriteGameDir((temp_ / "game").string());
  CreateForms();
  QImage shown;
  Script script;
  script.Step(
      "main window up", [] { return IsVisible("Form1"); },
      [&] {
        shown = Window("Form1")->findChild<QWidget*>("Image1")->grab().toImage();
        Click(ButtonOf(Window("Form1"), "Button3"));
      });
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  ASSERT_EQ(shown.size(), QSize(512, 185));
  for (int y : {0, 17, 60, 184}) EXPECT_EQ(shown.pixel(5, y), QColor(0, 0, (185 - y) * 255 / 185).rgb()) << y;
}

}  // namespace
}  // namespace ui_test
