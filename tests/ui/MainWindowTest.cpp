// The main window driven through whole runs: Run() returns when the program
// would end.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "location/InstallLocationStore.h"
#include "platform/Application.h"
#include "platform/Graphics.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/FormsFixture.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;
using platform::RGB;

class MainWindowTest : public FormsTest {
 protected:
  // Hides the base version instead of overriding it, so the tests below get the counted dialog.
  // The wrapper goes on after creation because Form3 does not exist earlier.
  void CreateForms(std::vector<std::string> roots = {}) {
    FormsTest::CreateForms(std::move(roots));
    TNotifyShow();
  }
  // Counts the dialog's showings without changing what they do.
  void TNotifyShow() {
    // The handler is copied before OnShow is replaced; calling Form3->OnShow from the new one
    // would recurse.
    auto show = Form3->OnShow;
    Form3->OnShow = [this, show] {
      ++dialogShowings_;
      show();
    };
  }
  // Presses "アップデート開始" and answers the completion message.
  void UpdateAndConfirm(Script& script) {
    // Form1 can be visible while a dialog or box above it blocks its input, so the step also waits
    // until no modal window is left.
    script.Step("main window up", [] { return IsVisible("Form1") && !QApplication::activeModalWidget(); },
                [] { Click(ButtonOf(Window("Form1"), "Button1")); });
    script.Step("completion message", [] { return ActiveBox() != nullptr; }, [this] {
      QMessageBox* box = ActiveBox();
      completion_ = Inspect(box);
      // Answering the message also ends the program, so tests that finish with these steps need no
      // click on the exit button for Run() to return.
      Click(BoxButton(box, "OK"));
    });
  }
  void ExpectCompletionMessage() {
    EXPECT_EQ(completion_.title, "情報");
    EXPECT_EQ(completion_.text, QString::fromUtf8(kCompletedMessage));
    EXPECT_EQ(completion_.icon, QMessageBox::Information);
    EXPECT_EQ(completion_.captions, QStringList{"OK"});
    EXPECT_FALSE(completion_.anyDefault);
    EXPECT_FALSE(completion_.closedByEscape);
  }

  int dialogShowings_ = 0;
  BoxSeen completion_{};
};

TEST_F(MainWindowTest, RecordedFolderOpensCentredWithTheBannerPaintedAndNoDialog) {
  const fs::path game = temp_ / "game";
  // No marker file is made here: a recorded folder is accepted without one, and the dialog stays
  // away.
  fs::create_directories(game);
  // Stored before CreateForms because the record is first read while Form1 is being created.
  location::WriteGameDir(game.string());
  CreateForms();
  EXPECT_EQ(Form1->Width(), 534);
  EXPECT_EQ(Form1->Height(), 272);
  EXPECT_EQ(Form1->Left(), (platform::Screen->Width() - 534) / 2);
  EXPECT_EQ(Form1->Top(), (platform::Screen->Height() - 272) / 2);
  EXPECT_EQ(Form1->Caption(), "ルヴァネラ-アップデーター(to Ver1.01)");

  QImage shown;
  QStringList tabOrder;
  Script script;
  script.Step("main window up", [] { return IsVisible("Form1"); }, [&] {
    // The grab and the tab order need the live window, so they are taken in the step and checked
    // after Run() has returned.
    shown = Window("Form1")->findChild<QWidget*>("Image1")->grab().toImage();
    QWidget* focus = ButtonOf(Window("Form1"), "Button1");
    for (int i = 0; i < 3; focus = focus->nextInFocusChain(), ++i) tabOrder << focus->objectName();
    Click(ButtonOf(Window("Form1"), "Button3"));
  });
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(dialogShowings_, 0);
  EXPECT_EQ(tabOrder, (QStringList{"Button1", "Button3", "Button4"}));
  EXPECT_EQ(InstallDir, game.string() + "/");
  EXPECT_FALSE(fs::exists(game / "luvanela2.exe"));

  platform::TCanvas& canvas = Form1->Image1->Canvas();
  // Blue falls from 255 in row 0 to (185 - 184) * 255 / 185 = 1 in row 184, so the last row is not
  // quite black.
  for (int x = 0; x < 512; ++x) {
    ASSERT_EQ(canvas.Pixel(x, 0), RGB(0, 0, 255)) << x;
    ASSERT_EQ(canvas.Pixel(x, 184), RGB(0, 0, 1)) << x;
  }
  // Left of the text, above and below it every row is one solid colour
  // (the row next to a line may catch the smoothing of its glyphs).
  for (int y = 0; y < 185; ++y) {
    // Integer division rounds down: row 60 gives 125 * 255 / 185 = 172, not 172.3. The first ten
    // columns lie left of the text, so they must match in every row.
    const platform::TColor row = RGB(0, 0, (185 - y) * 255 / 185);
    for (int x = 0; x < 10; ++x) ASSERT_EQ(canvas.Pixel(x, y), row) << x << "," << y;
    // The text cells cover rows 10 to 115 (100 + 16 - 1). Rows 9, 116 and 117 are left out as
    // well, as the margin for smoothed glyph edges.
    if (y < 9 || y > 117) {
      for (int x = 0; x < 512; ++x) ASSERT_EQ(canvas.Pixel(x, y), row) << x << "," << y;
    }
  }
  // Each of the five lines puts white pixels inside its own 16-pixel cell.
  for (int top : {10, 30, 50, 80, 100}) {
    // Counts fully white pixels; smoothed edge pixels have other colours and do not help. More
    // than 100 of the 16 * 502 = 8032 in the cell is a low bar that hardly depends on the exact
    // font.
    int white = 0;
    for (int y = top; y < top + 16; ++y)
      for (int x = 10; x < 512; ++x) white += canvas.Pixel(x, y) == platform::clWhite;
    EXPECT_GT(white, 100) << "line at " << top;
  }
  // The control shows the bitmap as drawn.
  ASSERT_EQ(shown.size(), QSize(512, 185));
  // Column 5 is left of the text, so the expected colour is the plain gradient. The size is
  // asserted first to keep row 184 inside the image.
  for (int y : {0, 17, 60, 184}) EXPECT_EQ(shown.pixel(5, y), QColor(0, 0, (185 - y) * 255 / 185).rgb()) << y;
}

TEST_F(MainWindowTest, NoFolderAndExitEndsTheProgramWithoutUpdating) {
  CreateForms();
  Script script;
  // Pressing exit in the dialog ends the run with no step for the main window: Run() has to return
  // by itself, and Form1 has not been shown by the time the dialog is up.
  script.Step("dialog up before the main window", [] { return IsActiveModal("Form3"); }, [] {
    EXPECT_FALSE(IsVisible("Form1"));
    Click(ButtonOf(Window("Form3"), "Button3"));
  });
  script.Start();
  app_.Run();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(dialogShowings_, 1);
  EXPECT_EQ(location::ReadGameDir(), "");
  EXPECT_EQ(InstallDir, "");
}

TEST_F(MainWindowTest, NoFolderThenFoundFolderIsStoredAndTheUpdateWritesThere) {
  const fs::path disk = temp_ / "disk";
  const fs::path game = disk / "Games" / "Title";
  MakeMarkedFolder(game);
  CreateForms({RootText(disk)});
  Script script;
  script.Step("dialog up", [] { return IsActiveModal("Form3"); },
              [] { Click(ButtonOf(Window("Form3"), "Button1")); });
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  // The walk joins under the root's own separator, so the root doubles it.
  const std::string stored = disk.string() + "//Games/Title/";
  EXPECT_EQ(location::ReadGameDir(), stored);
  EXPECT_EQ(InstallDir, stored);
  ExpectCompletionMessage();
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
}

TEST_F(MainWindowTest, NoFolderThenChosenFolderIsStoredAndTheUpdateWritesThere) {
  const fs::path game = temp_ / "chosen";
  MakeMarkedFolder(game, "qx_data.qxa");
  CreateForms();
  Script script;
  ChooseInPicker(script, game.string());
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(location::ReadGameDir(), game.string() + "/");
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
}

TEST_F(MainWindowTest, ChangingTheFolderMakesTheUpdateWriteIntoTheNewOne) {
  const fs::path before = temp_ / "before";
  const fs::path after = temp_ / "after";
  fs::create_directories(before);
  MakeMarkedFolder(after);
  location::WriteGameDir(before.string());
  CreateForms();
  Script script;
  // The dialog opened by this press runs its own loop inside the click, so the picker steps run
  // before the click returns.
  script.Step("main window up", [] { return IsVisible("Form1") && !QApplication::activeModalWidget(); },
              [] { Click(ButtonOf(Window("Form1"), "Button4")); });
  ChooseInPicker(script, after.string());
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(InstallDir, after.string() + "/");
  EXPECT_EQ(ReadBytes(after / "luvanela2.exe"), PayloadProgram());
  EXPECT_FALSE(fs::exists(before / "luvanela2.exe"));
}

TEST_F(MainWindowTest, ClosingTheDialogOpenedForAChangeKeepsTheFolder) {
  const fs::path game = temp_ / "game";
  fs::create_directories(game);
  location::WriteGameDir(game.string());
  CreateForms();
  Script script;
  script.Step("main window up", [] { return IsVisible("Form1") && !QApplication::activeModalWidget(); },
              [] { Click(ButtonOf(Window("Form1"), "Button4")); });
  // Closing without a choice must leave the folder as it was; the update that follows proves it by
  // writing into the recorded one.
  script.Step("dialog up", [] { return IsActiveModal("Form3"); }, [] { Window("Form3")->close(); });
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
}

TEST_F(MainWindowTest, FailedUpdateShowsTheErrorKeepsTheWindowAndARetryWorks) {
  // Recorded but not created, so creating luvanela2.exe in it fails on the first press.
  const fs::path game = temp_ / "not-yet";
  location::WriteGameDir(game.string());
  CreateForms();
  const std::string target = game.string() + "/luvanela2.exe";
  BoxSeen error{};
  bool stayedOpen = false;
  Script script;
  script.Step("main window up", [] { return IsVisible("Form1") && !QApplication::activeModalWidget(); },
              [] { Click(ButtonOf(Window("Form1"), "Button1")); });
  script.Step("error box", [] { return ActiveBox() != nullptr; }, [&] {
    QMessageBox* box = ActiveBox();
    error = Inspect(box);
    Click(BoxButton(box, "OK"));
  });
  // Waits for the error box to be gone, then creates the folder; this has to happen before the
  // steps of UpdateAndConfirm, whose second press succeeds because of it.
  script.Step("error answered", [] { return !QApplication::activeModalWidget(); }, [&] {
    stayedOpen = IsVisible("Form1");
    fs::create_directories(game);
  });
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(error.text, QString::fromStdString("ファイル " + target + " を作成できません."));
  EXPECT_EQ(error.title, QString::fromStdString(platform::Application->Title()));
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.captions, QStringList{"OK"});
  EXPECT_TRUE(stayedOpen);
  ExpectCompletionMessage();
  EXPECT_EQ(ReadBytes(target), PayloadProgram());
}

// The read fails in FormCreate and again in FormShow after the dialog: each
// failure is shown, the handler's later steps do not run, the window stays.
TEST_F(MainWindowTest, StoreReadsThatFailAreShownAndTheWindowStillOpens) {
  // GameDir is written as a number where text is expected, so each read of it fails with the type
  // error checked below.
  std::ofstream(temp_ / "config" / "Morvane.ini") << "[LVNRA]\nGameDir=dword:00000001\n";
  BoxSeen atCreate{}, atShow{};
  bool windowShown = false;
  Script script;
  script.Step("error shown during creation", [] { return ActiveBox() != nullptr; }, [&] {
    atCreate = Inspect(ActiveBox());
    Click(BoxButton(ActiveBox(), "OK"));
  });
  script.Step("dialog offered", [] { return IsActiveModal("Form3"); },
              [] { Click(ButtonOf(Window("Form3"), "Button3")); });
  script.Step("error shown after the dialog", [] { return ActiveBox() != nullptr; }, [&] {
    atShow = Inspect(ActiveBox());
    Click(BoxButton(ActiveBox(), "OK"));
  });
  script.Step("main window up", [] { return IsVisible("Form1") && !QApplication::activeModalWidget(); }, [&] {
    windowShown = true;
    Click(ButtonOf(Window("Form1"), "Button3"));
  });
  // The first error box opens inside CreateForms, before Run(), so the script must already be
  // running by then. The application is initialised earlier still, to be set up when the script's
  // timer starts.
  app_.Initialize();
  script.Start();
  CreateForms();
  EXPECT_EQ(InstallDir, "");
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(atCreate.text, "'GameDir' のデータ型が不正です.");
  EXPECT_EQ(atShow.text, atCreate.text);
  EXPECT_TRUE(windowShown);
  EXPECT_EQ(dialogShowings_, 1);
}

TEST_F(MainWindowTest, TheCloseBoxEndsTheRunLikeExit) {
  const fs::path game = temp_ / "game";
  fs::create_directories(game);
  location::WriteGameDir(game.string());
  CreateForms();
  Script script;
  script.Step("main window up", [] { return IsVisible("Form1"); }, [] { Window("Form1")->close(); });
  script.Start();
  app_.Run();
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(fs::exists(game / "luvanela2.exe"));
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButton) {
  const fs::path game = temp_ / "game";
  fs::create_directories(game);
  location::WriteGameDir(game.string());
  CreateForms();
  QString completionTitle;
  Script script;
  script.Step("main window up", [] { return IsVisible("Form1"); }, [] {
    QPushButton* start = ButtonOf(Window("Form1"), "Button1");
    start->setFocus();
    // The message box opens from inside this key click, which comes back once the box is answered;
    // the next step runs meanwhile.
    QTest::keyClick(start, Qt::Key_Return);
  });
  script.Step("completion message up", [] { return ActiveBox() != nullptr; }, [&] {
    QMessageBox* box = ActiveBox();
    completionTitle = box->windowTitle();
    // Key_Enter is the keypad key and Key_Return above the main one, so both are covered. The box
    // has no default button, yet Enter still presses OK.
    QTest::keyClick(box, Qt::Key_Enter);
  });
  script.Start();
  app_.Run();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(completionTitle, "情報");
  EXPECT_TRUE(fs::exists(game / "luvanela2.exe"));
}

}  // namespace
}  // namespace ui_test
