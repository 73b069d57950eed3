// The main window driven through whole runs: Run() returns when the program
// would end.
#include <filesystem>
#include <fstream>

#include "location/InstallLocationStore.h"
#include "platform/Application.h"
#include "platform/Graphics.h"
#include "tests/forms/FormsTest.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace forms_test {
namespace {

namespace fs = std::filesystem;
using platform::RGB;

// The driver finds a button by its caption, so these have to match the form's texts exactly.
const std::string kStart = "アップデート開始";
const std::string kExit = "終了";
const std::string kChange = "アップデート先変更";

class MainWindowTest : public FormsTest {
 protected:
  // Hides the base version in order to add the count. The counter goes on after the base call
  // because Form3 has to exist, and before Run(), in which the dialog is shown.
  void CreateForms(std::vector<std::string> roots = {}) {
    FormsTest::CreateForms(std::move(roots));
    CountDialogShowings();
  }
  // Counts the dialog's showings without changing what they do.
  void CountDialogShowings() {
    // The handler is copied first. A wrapper that called Form3->OnShow itself would call itself
    // without end.
    auto show = Form3->OnShow;
    Form3->OnShow = [this, show] {
      ++dialogShowings_;
      show();
    };
  }
  // A folder recorded in the store, as the game's installation leaves it.
  fs::path RecordedGame() {
    // To be called before CreateForms(), which reads the record. The text is stored without a
    // final separator.
    const fs::path game = temp_ / "game";
    fs::create_directories(game);
    location::WriteGameDir(Text(game));
    return game;
  }
  // The condition fails while the dialog or a box has the input, so a step added after one of
  // those also waits for it to close.
  void WhenMainWindowTakesInput(Script& script, std::function<void()> act) {
    script.Step(
        "main window up", [this] { return driver_.TakingInput(Window::Main); }, std::move(act));
  }
  // Presses "アップデート開始" and answers the completion message.
  void UpdateAndConfirm(Script& script) {
    // The box opens while this press is still being handled, and the next step answers it from the
    // nested loop. Answering it ends the run, so callers add no exit step.
    WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kStart); });
    ReadAndAnswerBox(script, completion_, "OK");
  }
  // Makes the record unreadable: its read fails in FormCreate and again in
  // FormShow after the dialog, which the user leaves with "終了".
  void FailBothFirstReads(Script& script, BoxAnswered& atCreate, BoxAnswered& atShow) {
    // The first box opens inside CreateForms(), so the caller must start the script before
    // creating the forms. Both results are filled in during the run and have to outlive it.
    scratch_->WriteUnreadableRecord();
    ReadAndAnswerBox(script, atCreate, "OK");
    ExitDialog(script);
    ReadAndAnswerBox(script, atShow, "OK");
  }
  void ExitDialog(Script& script) {
    script.Step(
        "dialog offered", [this] { return driver_.TakingInput(Window::Dialog); },
        [this] { driver_.Press(Window::Dialog, kExit); });
  }
  // Runs the program until its main window takes input, then leaves it
  // with "終了".
  void ExitFromMainWindow() {
    // Needs the forms to exist already. The ASSERT at the end leaves only this helper: after a
    // failure the calling test still goes on with its own checks.
    Script script;
    WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kExit); });
    script.Start();
    app_.Run();
    ASSERT_TRUE(script.Finished());
  }
  // Has meaning only after a run whose script has read a box into completion_.
  void ExpectCompletionMessage() { ExpectProgramMessage(completion_, kCompletedMessage, "OK"); }

  int dialogShowings_ = 0;
  // Kept in the fixture, so it outlives the local scripts that write to it.
  BoxAnswered completion_;
};

TEST_F(MainWindowTest, TheWindowHasTheSizeOfItsDesign) {
  RecordedGame();
  CreateForms();
  EXPECT_EQ(Form1->Width(), 534);
  EXPECT_EQ(Form1->Height(), 272);
  ExitFromMainWindow();
}

TEST_F(MainWindowTest, TheWindowOpensCentredOnTheScreen) {
  RecordedGame();
  CreateForms();
  // The division drops a half pixel: on a screen of 1024 by 768 this gives 245, and the line below
  // 248.
  EXPECT_EQ(Form1->Left(), (platform::Screen->Width() - 534) / 2);
  EXPECT_EQ(Form1->Top(), (platform::Screen->Height() - 272) / 2);
  ExitFromMainWindow();
}

TEST_F(MainWindowTest, TheWindowShowsTheTargetVersionInItsCaption) {
  RecordedGame();
  CreateForms();
  EXPECT_EQ(Form1->Caption(), "ルヴァネラ-アップデーター(to Ver1.01)");
  ExitFromMainWindow();
}

TEST_F(MainWindowTest, RecordedFolderOpensNoDialog) {
  RecordedGame();
  CreateForms();
  ExitFromMainWindow();
  EXPECT_EQ(dialogShowings_, 0);
}

TEST_F(MainWindowTest, RecordedFolderIsTheInstallFolderAndExitWritesNothing) {
  const fs::path game = RecordedGame();
  CreateForms();
  ExitFromMainWindow();
  // The record holds no final separator, so the one expected here was added when the record was
  // read.
  EXPECT_EQ(InstallDir, Text(game) + kSeparator);
  // The update creates this file, so its absence shows that leaving did not start an update.
  EXPECT_FALSE(fs::exists(game / "luvanela2.exe"));
}

TEST_F(MainWindowTest, TabMovesTheFocusFromStartToExitToChange) {
  RecordedGame();
  CreateForms();
  // Collects the caption that has the focus before the first Tab and after each of the two.
  std::vector<std::string> tabOrder;
  Script script;
  WhenMainWindowTakesInput(script, [&] {
    driver_.Focus(Window::Main, kStart);
    tabOrder.push_back(driver_.FocusedCaption());
    driver_.Press(Key::Tab);
  });
  // The focus is read one step after the key press, when the loop has had its turn to handle the
  // key. The condition is simply true because there is no window to wait for.
  script.Step(
      "one Tab on", [] { return true; },
      [&] {
        tabOrder.push_back(driver_.FocusedCaption());
        driver_.Press(Key::Tab);
      });
  script.Step(
      "two Tabs on", [] { return true; },
      [&] {
        tabOrder.push_back(driver_.FocusedCaption());
        driver_.Press(Window::Main, kExit);
      });
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(tabOrder, (std::vector<std::string>{kStart, kExit, kChange}));
}

TEST_F(MainWindowTest, TheBannerIsPaintedWithItsGradientAndItsFiveLines) {
  RecordedGame();
  CreateForms();
  ExitFromMainWindow();
  // The form and its image outlive Run(), so the picture can still be read after the window has
  // closed.
  platform::TCanvas& canvas = Form1->Image1->Canvas();
  for (int x = 0; x < 512; ++x) {
    ASSERT_EQ(canvas.Pixel(x, 0), RGB(0, 0, 255)) << x;
    ASSERT_EQ(canvas.Pixel(x, 184), RGB(0, 0, 1)) << x;
  }
  // Left of the text, above and below it every row is one solid colour
  // (the row next to a line may catch the smoothing of its glyphs).
  for (int y = 0; y < 185; ++y) {
    // Integer division takes blue from 255 at the top to 1 at the bottom: row 0 gives 185 * 255 /
    // 185 = 255, row 92 gives 93 * 255 / 185 = 128, and row 184 gives 255 / 185 = 1.
    const platform::TColor row = RGB(0, 0, (185 - y) * 255 / 185);
    for (int x = 0; x < 10; ++x) ASSERT_EQ(canvas.Pixel(x, y), row) << x << "," << y;
    // The text cells run from row 10 to row 115, the last one being 100 to 115. Rows 9, 116 and
    // 117 are left out as its margin.
    if (y < 9 || y > 117) {
      for (int x = 0; x < 512; ++x) ASSERT_EQ(canvas.Pixel(x, y), row) << x << "," << y;
    }
  }
  // Each of the five lines puts white pixels inside its own 16-pixel cell.
  for (int top : {10, 30, 50, 80, 100}) {
    // The gradient has no red or green, so a white pixel can come only from a glyph. Smoothed edge
    // pixels are not pure white and do not count towards the 100.
    int white = 0;
    for (int y = top; y < top + 16; ++y)
      for (int x = 10; x < 512; ++x) white += canvas.Pixel(x, y) == platform::clWhite;
    EXPECT_GT(white, 100) << "line at " << top;
  }
}

TEST_F(MainWindowTest, NoFolderAndExitEndsTheProgramWithoutUpdating) {
  CreateForms();
  // Starts as true so that the check below fails if the step never ran.
  bool mainShown = true;
  Script script;
  script.Step(
      "dialog up before the main window", [this] { return driver_.TakingInput(Window::Dialog); },
      [&] {
        mainShown = driver_.Shown(Window::Main);
        driver_.Press(Window::Dialog, kExit);
      });
  script.Start();
  app_.Run();
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(mainShown);
  EXPECT_EQ(dialogShowings_, 1);
  // Leaving the dialog must neither create a record nor set the folder.
  EXPECT_EQ(location::ReadGameDir(), "");
  EXPECT_EQ(InstallDir, "");
}

// Drive roots as the system gives them end in a separator; the walk then
// doubles it.
TEST_F(MainWindowTest, NoFolderThenFoundFolderIsStoredAndTheUpdateWritesThere) {
  const fs::path disk = temp_ / "disk";
  const fs::path game = disk / "Games" / PathOf("タイトル");
  MakeMarkedFolder(game, "qx_data.qxa");
  // The search walks only this root, so the test does not depend on the drives of the machine.
  CreateForms({RootText(disk)});
  bool searchingLook = false;
  std::string status;
  Script script;
  script.Step(
      "dialog up", [this] { return driver_.TakingInput(Window::Dialog); },
      [this] { driver_.Press(Window::Dialog, "自動検索"); });
  // No step closes the dialog: this one becomes ready once the search has found the folder and the
  // dialog has gone. The dialog's controls still show the state of the search, which is why they
  // can be read here.
  WhenMainWindowTakesInput(script, [&] {
    searchingLook = Form3->Button1->Caption() == kStopCaption && !Form3->Button2->Enabled() &&
                    !Form3->Button3->Enabled() && !Form3->Visible();
    status = Form3->Label6->Caption();
    driver_.Press(Window::Main, kStart);
  });
  ReadAndAnswerBox(script, completion_, "OK");
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  // The root's own separator and the added one stand side by side. With "/" as the separator, a
  // root "/t/disk/" gives "/t/disk//Games/タイトル". The stored text keeps the double separator, so
  // the checks expect it too.
  const std::string folder = RootText(disk) + kSeparator + "Games" + kSeparator + "タイトル";
  EXPECT_EQ(location::ReadGameDir(), folder + kSeparator);
  EXPECT_EQ(InstallDir, folder + kSeparator);
  EXPECT_TRUE(searchingLook);
  EXPECT_EQ(status, "検索中 " + folder);
  ExpectCompletionMessage();
  // This path has a single separator, yet it names the same folder as the stored text.
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
}

TEST_F(MainWindowTest, NoFolderThenChosenFolderIsStoredAndTheUpdateWritesThere) {
  const fs::path game = temp_ / "chosen";
  MakeMarkedFolder(game, "qx_data.qxa");
  CreateForms();
  Script script;
  // The dialog opens by itself at the start of the run, as nothing is recorded, so no press has to
  // come first.
  ChooseInPicker(script, Text(game));
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  // The picker is given the folder without a final separator, and the record gets one.
  EXPECT_EQ(location::ReadGameDir(), Text(game) + kSeparator);
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
}

TEST_F(MainWindowTest, ChangingTheFolderMakesTheUpdateWriteIntoTheNewOne) {
  const fs::path before = temp_ / "before";
  const fs::path after = temp_ / "after";
  // Both folders exist, so a write into the wrong one would succeed and be caught by the last
  // check.
  fs::create_directories(before);
  MakeMarkedFolder(after);
  location::WriteGameDir(Text(before));
  CreateForms();
  Script script;
  WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kChange); });
  ChooseInPicker(script, Text(after));
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(InstallDir, Text(after) + kSeparator);
  EXPECT_EQ(ReadBytes(after / "luvanela2.exe"), PayloadProgram());
  EXPECT_FALSE(fs::exists(before / "luvanela2.exe"));
}

TEST_F(MainWindowTest, ClosingTheDialogOpenedForAChangeKeepsTheFolder) {
  const fs::path game = RecordedGame();
  // The temporary stream closes at the end of the statement, so the file is not held open when the
  // update replaces it. The old content lets the final comparison tell a real write from a file
  // left alone.
  std::ofstream(game / "luvanela2.exe") << "old";
  CreateForms();
  Script script;
  WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kChange); });
  script.Step(
      "dialog up", [this] { return driver_.TakingInput(Window::Dialog); },
      [this] { driver_.CloseBox(Window::Dialog); });
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
}

TEST_F(MainWindowTest, FailedUpdateShowsTheErrorKeepsTheWindowAndARetryWorks) {
  // Recorded but not created, so the update cannot create its file there.
  const fs::path game = temp_ / "not-yet";
  location::WriteGameDir(Text(game));
  CreateForms();
  const std::string target = Text(game) + kSeparator + "luvanela2.exe";
  BoxAnswered error;
  bool stayedOpen = false;
  Script script;
  WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kStart); });
  ReadAndAnswerBox(script, error, "OK");
  // Ready only after the error box has been answered. The folder is created here, between the two
  // presses, so the same record works on the second try.
  WhenMainWindowTakesInput(script, [&] {
    stayedOpen = driver_.Shown(Window::Main);
    fs::create_directories(game);
  });
  UpdateAndConfirm(script);
  script.Start();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(error.seen.text, "ファイル " + target + " を作成できません.");
  EXPECT_EQ(error.seen.title, platform::TitleFromProgramPath(ProgramPath()));
  EXPECT_EQ(error.seen.icon, BoxIcon::Error);
  EXPECT_EQ(error.seen.captions, std::vector<std::string>{"OK"});
  EXPECT_TRUE(stayedOpen);
  ExpectCompletionMessage();
  EXPECT_EQ(ReadBytes(target), PayloadProgram());
}

// The read fails in FormCreate and again in FormShow after the dialog: each
// failure is shown, the handler's later steps do not run, the window stays.
TEST_F(MainWindowTest, StoreReadsThatFailAreShownAndTheWindowStillOpens) {
  BoxAnswered atCreate, atShow;
  bool windowShown = false;
  Script script;
  FailBothFirstReads(script, atCreate, atShow);
  WhenMainWindowTakesInput(script, [&] {
    windowShown = true;
    driver_.Press(Window::Main, kExit);
  });
  // The order matters: the first box opens inside CreateForms(), and without a script already
  // running nobody would answer it.
  app_.Initialize();
  script.Start();
  CreateForms();
  // Checked before Run(): the failed read ended FormCreate before it could set the folder.
  EXPECT_EQ(InstallDir, "");
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(atCreate.seen.text, "'GameDir' のデータ型が不正です.");
  EXPECT_EQ(atCreate.seen.icon, BoxIcon::Error);
  EXPECT_EQ(atShow.seen.text, atCreate.seen.text);
  EXPECT_TRUE(windowShown);
  EXPECT_EQ(dialogShowings_, 1);
}

// After a failed first read the window stays without a folder: the update
// asks for one first and writes only where one is then recorded, never into
// the current folder.
TEST_F(MainWindowTest, UpdateWithoutAFolderAsksForOneAndWritesOnlyWhereOneIsRecorded) {
  const fs::path game = temp_ / "chosen";
  MakeMarkedFolder(game, "qx_data.qxa");
  BoxAnswered atCreate, atShow, atRetry;
  Script script;
  FailBothFirstReads(script, atCreate, atShow);
  // Left again without a folder, the update only asks: the record still fails.
  WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kStart); });
  ExitDialog(script);
  ReadAndAnswerBox(script, atRetry, "OK");
  WhenMainWindowTakesInput(script, [this] { driver_.Press(Window::Main, kStart); });
  // Choosing a folder replaces the unreadable record. The press that opened the dialog then goes
  // on to the update, so no further press of the start button is needed.
  ChooseInPicker(script, Text(game));
  ReadAndAnswerBox(script, completion_, "OK");
  app_.Initialize();
  script.Start();
  CreateForms();
  app_.Run();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(atRetry.seen.text, atCreate.seen.text);
  // Once at the start of the run and once for each of the two presses of the start button.
  EXPECT_EQ(dialogShowings_, 3);
  ExpectCompletionMessage();
  EXPECT_EQ(InstallDir, Text(game) + kSeparator);
  EXPECT_EQ(ReadBytes(game / "luvanela2.exe"), PayloadProgram());
  EXPECT_FALSE(fs::exists(temp_ / "luvanela2.exe"));
}

TEST_F(MainWindowTest, TheCloseBoxEndsTheRunLikeExit) {
  const fs::path game = RecordedGame();
  CreateForms();
  // Starts as true so that an unrun step cannot pass for a hidden dialog.
  bool dialogShown = true;
  Script script;
  WhenMainWindowTakesInput(script, [&] {
    dialogShown = driver_.Shown(Window::Dialog);
    driver_.CloseBox(Window::Main);
  });
  script.Start();
  app_.Run();
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(dialogShown);
  EXPECT_FALSE(fs::exists(game / "luvanela2.exe"));
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButton) {
  const fs::path game = RecordedGame();
  CreateForms();
  std::string completionTitle;
  Script script;
  WhenMainWindowTakesInput(script, [this] {
    driver_.Focus(Window::Main, kStart);
    driver_.Press(Key::Enter);
  });
  // ReadAndAnswerBox is not used here because it tries Escape first, which would close this box
  // before Enter is pressed.
  script.Step(
      "completion message up", [this] { return driver_.TakingInput(Window::Box); },
      [&] {
        // The title is read before the key, since Enter closes the box.
        completionTitle = driver_.ReadBox().title;
        driver_.Press(Key::Enter);
      });
  script.Start();
  app_.Run();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(completionTitle, "情報");
  EXPECT_TRUE(fs::exists(game / "luvanela2.exe"));
}

}  // namespace
}  // namespace forms_test
