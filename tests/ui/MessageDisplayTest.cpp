// The message dialog and the default exception display as the user sees
// them, and the handler edge that leads to the latter.
#include <QApplication>
#include <filesystem>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/FormsFixture.h"

namespace ui_test {
namespace {

using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

class MessageDisplayTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    app_.Initialize();
  }
  // Runs show() with the box it opens inspected and then answered by caption.
  BoxSeen ShowAndAnswer(const std::function<void()>& show, const QString& answer) {
    BoxSeen seen{};
    Script script;
    script.Step("box up", [] { return ActiveBox() != nullptr; }, [&] {
      seen = Inspect(ActiveBox());
      Click(BoxButton(ActiveBox(), answer));
    });
    script.Start();
    show();
    EXPECT_TRUE(script.Finished());
    return seen;
  }
};

TEST_F(MessageDisplayTest, InformationBoxHasItsTitleIconAndOnlyTheGivenButtonNeitherDefaultNorCancel) {
  int result = -1;
  const BoxSeen seen = ShowAndAnswer(
      [&] { result = platform::MessageDlg("見つかりません", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbAbort}, 0); },
      "中止(&A)");
  EXPECT_EQ(seen.title, "情報");
  EXPECT_EQ(seen.text, "見つかりません");
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.captions, QStringList{"中止(&A)"});
  EXPECT_FALSE(seen.anyDefault);
  EXPECT_FALSE(seen.closedByEscape);
  EXPECT_EQ(result, platform::mrAbort);
}

TEST_F(MessageDisplayTest, ExceptionLeavingAHandlerIsShownWithTheProgramTitleAndTheFinalDot) {
  const std::string title = platform::TitleFromProgramPath(std::filesystem::read_symlink("/proc/self/exe").string());
  struct Case {
    std::string thrown, shown;
  } cases[] = {
      {"キー LVNRA の作成に失敗しました", "キー LVNRA の作成に失敗しました."},
      {"already ends.", "already ends."},
      {"ends in a dash-", "ends in a dash-"},
      {"ends in a letter", "ends in a letter."},
  };
  for (const Case& c : cases) {
    bool after = false;
    const BoxSeen seen = ShowAndAnswer(
        [&] {
          platform::InvokeHandler([&] { throw platform::Exception(c.thrown); });
          after = true;  // the exception went no further than the edge
        },
        "OK");
    EXPECT_EQ(seen.text.toStdString(), c.shown);
    EXPECT_EQ(seen.title.toStdString(), title);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.captions, QStringList{"OK"});
    EXPECT_TRUE(after);
  }
}

}  // namespace
}  // namespace ui_test
