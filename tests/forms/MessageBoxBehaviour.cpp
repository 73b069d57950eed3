// The message dialog and the default exception display as the user sees
// them, their keys, and the handler edge that leads to the latter.
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "tests/forms/FormsTest.h"

namespace forms_test {
namespace {

using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

class MessageBoxTest : public FormsTest {
 protected:
  // The tests here create no forms, so the application is initialized directly and the boxes open
  // without a main window.
  void SetUp() override {
    FormsTest::SetUp();
    app_.Initialize();
  }
  // Runs show() with the box it opens read, tried with Escape and then
  // answered by caption.
  BoxAnswered ShowAndAnswer(const std::function<void()>& show, const std::string& answer) {
    // The script starts before show(), which returns only when the box has been answered. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    BoxAnswered box;
    Script script;
    ReadAndAnswerBox(script, box, answer);
    script.Start();
    show();
    EXPECT_TRUE(script.Finished());
    return box;
  }
  bool BoxUp() { return driver_.TakingInput(Window::Box); }
};

TEST_F(MessageBoxTest, InformationBoxHasItsTitleIconAndOnlyTheGivenButtonNeitherDefaultNorCancel) {
  // No button gives this value, so a call that never set the result is noticed.
  int result = -1;
  const BoxAnswered box = ShowAndAnswer(
      [&] {
        result = platform::MessageDlg("見つかりません", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbAbort}, 0);
      },
      "中止(&A)");
  ExpectProgramMessage(box, "見つかりません", "中止(&A)");
  EXPECT_EQ(result, platform::mrAbort);
}

TEST_F(MessageBoxTest, ExceptionLeavingAHandlerIsShownWithTheProgramTitleAndTheFinalDot) {
  const std::string title = platform::TitleFromProgramPath(ProgramPath());
  // A dot is added after a letter, Japanese or Latin, but not after a full stop or a dash.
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
    const BoxAnswered box = ShowAndAnswer(
        [&] {
          // The box opens and is answered inside this call, which then returns normally.
          platform::InvokeHandler([&] { throw platform::Exception(c.thrown); });
          after = true;  // the exception went no further than the edge
        },
        "OK");
    EXPECT_EQ(box.seen.text, c.shown);
    EXPECT_EQ(box.seen.title, title);
    EXPECT_EQ(box.seen.icon, BoxIcon::Error);
    EXPECT_EQ(box.seen.captions, std::vector<std::string>{"OK"});
    EXPECT_FALSE(box.keptByEscape) << "Escape left the error box up";
    EXPECT_TRUE(after);
  }
  EXPECT_EQ(app_.Title(), title);
}

// Escape presses the box's cancel button: Cancel, else No, else OK. The
// program's boxes are the first three; the others show the order.
TEST_F(MessageBoxTest, EscapePressesCancelElseNoElseOkAndLeavesAnAbortOnlyBoxUp) {
  // Where Escape leaves the box up, the script closes it by its close box. That is why the result
  // is mrCancel even for boxes without a Cancel button.
  struct Case {
    const char* name;
    std::initializer_list<TMsgDlgBtn> buttons;
    bool escapeCloses;
    int result;
  } cases[] = {
      {"OK alone", {TMsgDlgBtn::mbOK}, true, platform::mrOk},
      {"Abort alone", {TMsgDlgBtn::mbAbort}, false, platform::mrCancel},
      {"Yes and No", {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, true, platform::mrNo},
      {"OK and Cancel", {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, true, platform::mrCancel},
      {"Yes, No and Cancel",
       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
       true,
       platform::mrCancel},
      {"OK and Abort", {TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbOK}, true, platform::mrOk},
      {"Abort, Retry and Ignore",
       {TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore},
       false,
       platform::mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool keptByEscape = false;
    Script script;
    script.Step(
        "box up", [this] { return BoxUp(); }, [this] { driver_.Press(Key::Escape); });
    // When Escape closes the box, MessageDlg returns and no loop may be left to run this step. It
    // is therefore optional, and keptByEscape then stays false.
    script.StepIfReached(
        "Escape handled", [] { return true; },
        [&] {
          keptByEscape = BoxUp();
          // Without this, MessageDlg would never return for a box that ignores Escape.
          if (keptByEscape) driver_.CloseBox(Window::Box);
        });
    script.Start();
    EXPECT_EQ(platform::MessageDlg("x", TMsgDlgType::mtInformation, c.buttons, 0), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(keptByEscape, !c.escapeCloses);
  }
}

TEST_F(MessageBoxTest, TabMovesTheFocusAndEnterPressesTheFocusedButton) {
  std::string focusedAfterTab;
  Script script;
  // The focus starts on Yes, so one Tab takes it to No and Enter gives mrNo. Had the Tab done
  // nothing, Enter would have given mrYes.
  script.Step(
      "box up", [this] { return BoxUp(); }, [this] { driver_.Press(Key::Tab); });
  script.Step(
      "Tab handled", [] { return true; },
      [&] {
        // Read before Enter, which closes the box.
        focusedAfterTab = driver_.FocusedCaption();
        driver_.Press(Key::Enter);
      });
  script.Start();
  EXPECT_EQ(platform::MessageDlg("y", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0),
            platform::mrNo);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(focusedAfterTab, "いいえ(&N)");
}

}  // namespace
}  // namespace forms_test
