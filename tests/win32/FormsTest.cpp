// The program's two windows on the Win32 backend, driven in this process as
// a user would drive them: the main window and its banner, the update and
// its messages, the install-folder dialog's search, stop and manual choice,
// the message boxes' titles, buttons and keys. Runs on a virtual display.
#include "location/InstallLocationStore.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Resources.h"
#include "platform/Streams.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace {
// Taken before windows.h turns the name into a macro.
constexpr int kRcData = platform::RT_RCDATA;
}  // namespace

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/sys/Wide.h"
#include "tests/support/TestContainers.h"
#include "tests/win32/Scratch.h"
#include "tests/win32/WindowDriver.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Narrow;
using namespace wintest;

// Main() and Dialog() search with the same window class, so these captions are what tells the two
// windows apart.
const std::wstring kMainCaption = L"ルヴァネラ-アップデーター(to Ver1.01)";
const std::wstring kDialogCaption = L"インストール先不明";

// Runs the real forms in this process with app_ standing in for the global application. A test
// queues its user actions in a Script first, then calls Run, which returns when the application
// ends; what the steps saw is checked afterwards.
class Win32Forms : public testing::Test {
 protected:
  Win32Forms() : folder_(testing::UnitTest::GetInstance()->current_test_info()->name()), temp_(folder_.Path()) {}
  void SetUp() override {
    // The scratch folder becomes the current folder, which the folder picker starts in and
    // resolves relative names against.
    SetCurrentDirectoryW(temp_.c_str());
    savedApplication_ = platform::Application;
    platform::Application = &app_;
    // A global that outlives the test, so a folder found by an earlier test would otherwise still
    // be set.
    InstallDir = "";
    Drain();
  }
  void TearDown() override {
    // The global must stop pointing at app_ before the fixture, and app_ with it, is destroyed.
    platform::Application = savedApplication_;
    // Windows does not remove a folder that is a process's current folder, so the test steps out
    // of it while folder_ still exists.
    SetCurrentDirectoryW(temp_.parent_path().c_str());
    Drain();
  }
  // Leaves no message, the quit message of an ended run included, to the
  // next test; paints are dispatched, since only painting removes them.
  static void Drain() {
    MSG message;
    // The limit ends the loop even if a window keeps asking to be painted.
    for (int i = 0; i < 10000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
      if (message.message != WM_QUIT) DispatchMessageW(&message);
  }
  void CreateForms(std::vector<std::string> roots = {}) {
    app_.Initialize();
    app_.CreateForm(Form1);
    app_.CreateForm(Form3);
    // With no roots given, the dialog keeps its own source of drives. The lambda holds a copy,
    // since the parameter is gone by the time the search asks.
    if (!roots.empty()) Form3->DriveRoots = [roots] { return roots; };
  }
  static std::string Text(const fs::path& path) { return ScratchFolder::Text(path); }
  static HWND Main() { return TopWindow(kFormClass, kMainCaption); }
  static HWND Dialog() { return TopWindow(kFormClass, kDialogCaption); }
  // Makes a step of a condition and an action: click the button once the window shows it. The
  // window comes as a function, not a handle, because it usually does not exist yet when the
  // script is built.
  static Script::Step Press(std::function<HWND()> window, const std::wstring& caption) {
    return {[window, caption] { return window() && ChildWithText(window(), L"Button", caption); },
            [window, caption] { PostClick(ChildWithText(window(), L"Button", caption)); }};
  }

  ScratchUserKey key_;
  ScratchFolder folder_;
  // Refers into folder_, so it must be declared after it: members are initialised in the order of
  // declaration.
  const fs::path& temp_;
  platform::TApplication app_;

 private:
  platform::TApplication* savedApplication_ = nullptr;
};

TEST_F(Win32Forms, MainWindowOpensCentredWithItsBannerAndEndsByItsCloseBox) {
  location::WriteGameDir(Text(temp_));
  CreateForms();
  EXPECT_EQ(Form1->Width(), 534);
  EXPECT_EQ(Form1->Height(), 272);
  EXPECT_EQ(Form1->Left(), (platform::Screen->Width() - 534) / 2);
  EXPECT_EQ(Form1->Top(), (platform::Screen->Height() - 272) / 2);
  // The folder was stored without a closing separator; the form adds it.
  EXPECT_EQ(InstallDir, Text(temp_) + "\\");

  // Starts as true so that the check below fails if the step never runs.
  bool dialogShown = true;
  Script script({{[] { return Main() != nullptr; },
                  [&] {
                    dialogShown = Form3->Visible();
                    PostMessageW(Main(), WM_CLOSE, 0, 0);
                  }}});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_FALSE(dialogShown);

  platform::TCanvas& banner = Form1->Image1->Canvas();
  // The blue of row y is (185 - y) * 255 / 185 in whole numbers: 255 in row 0, 1 in row 184, and
  // 93 * 255 / 185 = 128 in row 92.
  EXPECT_EQ(banner.Pixel(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(banner.Pixel(511, 184), RGB(0, 0, 1));
  EXPECT_EQ(banner.Pixel(5, 92), RGB(0, 0, (185 - 92) * 255 / 185));
  // Counts over 490 by 16 pixels, 7840 in all. The low threshold proves that text was drawn
  // without depending on the exact glyphs of the font.
  int white = 0;
  for (int y = 10; y < 26; ++y)
    for (int x = 10; x < 500; ++x) white += banner.Pixel(x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 200) << "the first banner line is drawn in white";
}

TEST_F(Win32Forms, UpdateWritesThePayloadShowsTheCompletionAndEnds) {
  const fs::path game = temp_ / L"ルヴァネラ";
  fs::create_directory(game);
  // An existing program file, so the update has to replace contents and not just create a file.
  std::ofstream(game / L"luvanela2.exe") << "old";
  location::WriteGameDir(Text(game));
  CreateForms();

  SeenBox done;
  Script script({Press(Main, L"アップデート開始"), AnswerBox(L"情報", L"OK", done)});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(done.text, L"アップデート完了しました");
  EXPECT_EQ(done.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(done.hasIcon);
  EXPECT_FALSE(done.anyDefault);

  platform::ResourceBytes resource;
  ASSERT_TRUE(platform::FindModuleResource("EXE", kRcData, resource));
  // The expected bytes come from the program's own resource through the test decoder, so the test
  // holds no copy of the payload. A resource that does not decode makes value() throw.
  const auto expected = payload::testing::ReferenceDecode({resource.data, resource.size}).value();
  std::ifstream written(game / L"luvanela2.exe", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string(expected.begin(), expected.end()));
}

TEST_F(Win32Forms, FailedUpdateIsShownByTheExceptionDisplayAndTheWindowStays) {
  const std::string missing = Text(temp_) + "\\missing\\";
  // This folder is never created, so writing the program into it must fail.
  location::WriteGameDir(Text(temp_) + "\\missing");
  CreateForms();

  SeenBox error;
  bool stillOpen = false;
  Script script({Press(Main, L"アップデート開始"),
                 AnswerBox(platform::win32::Widen(app_.Title()), L"OK", error),
                 {[] { return !TopWindow(kMessageClass) && Main(); },
                  [&] {
                    stillOpen = true;
                    PostMessageW(Main(), WM_CLOSE, 0, 0);
                  }}});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(app_.Title(), "win32_gui_tests");
  // The exception text itself has no full stop; the display adds the one at the end.
  EXPECT_EQ(Narrow(error.text), "ファイル " + missing + "luvanela2.exe を作成できません.");
  EXPECT_EQ(error.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(error.hasIcon);
  EXPECT_TRUE(stillOpen);
}

// Drive roots as the system gives them end in a separator; the walk then
// doubles it.
TEST_F(Win32Forms, AutomaticSearchStoresTheFolderAndLeavesTheSearchingLook) {
  fs::create_directories(temp_ / "root" / "A" / L"ゲーム");
  // An empty file in lower case is enough: the search goes by the marker's name, whatever its
  // case.
  std::ofstream(temp_ / "root" / "A" / L"ゲーム" / "qx_data.qxa");
  // With this closing separator the walk's first step gives root\\A, and the doubled separator is
  // expected unchanged in the stored path.
  const std::string root = Text(temp_ / "root") + "\\";
  CreateForms({root});
  EXPECT_EQ(Form3->ClientWidth(), 418);
  EXPECT_EQ(Form3->ClientHeight(), 175);

  bool searchingLook = false;
  Script script({Press(Dialog, L"自動検索"),
                 {[] { return Main() != nullptr; },
                  [&] {
                    // Read at the moment the main window appears: the dialog has hidden itself but
                    // still shows the stop caption and the disabled buttons, as success does not
                    // restore the idle state.
                    searchingLook = Form3->Button1->Caption() == kStopCaption && !Form3->Button2->Enabled() &&
                                    !Form3->Button3->Enabled() && !Form3->Visible();
                    PostMessageW(Main(), WM_CLOSE, 0, 0);
                  }}});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_TRUE(searchingLook);
  EXPECT_EQ(location::ReadGameDir(), root + "\\A\\ゲーム\\");
  EXPECT_EQ(InstallDir, root + "\\A\\ゲーム\\");
  // The label names the folder last searched without a closing separator, while the stored path
  // has one.
  EXPECT_EQ(Form3->Label6->Caption(), "検索中 " + root + "\\A\\ゲーム");
}

TEST_F(Win32Forms, StopPressedDuringTheSearchRestoresTheIdleStateThenReportsNothingFound) {
  // 40 folders of 25 each make 1040 below the root, enough work for the click to arrive while the
  // search still runs. None holds the marker, so the search cannot end early by finding it.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 25; ++j) fs::create_directories(temp_ / "root" / std::to_string(i) / std::to_string(j));
  CreateForms({Text(temp_ / "root") + "\\"});

  bool idleBeforeMessage = false;
  bool stillOpen = false;
  SeenBox notFound;
  Script script({Press(Dialog, L"自動検索"),
                 {[] { return Form3->Label6->Caption() != "" && !TopWindow(kMessageClass); },
                  [] { PostClick(ChildWithText(Dialog(), L"Button", L"中止")); }},
                 {[] { return TopWindow(kMessageClass) != nullptr; },
                  [&] {
                    // Looks at the dialog while the box is still open, in a step before the one
                    // that answers it, to show that the buttons come back before the message and
                    // not after.
                    idleBeforeMessage = Form3->Button1->Caption() == kAutoSearchCaption &&
                                        Form3->Button2->Enabled() && Form3->Button3->Enabled();
                  }},
                 AnswerBox(L"情報", L"中止(&A)", notFound),
                 {[] { return !TopWindow(kMessageClass) && Dialog(); },
                  [&] {
                    stillOpen = true;
                    PostClick(ChildWithText(Dialog(), L"Button", L"終了"));
                  }}});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_TRUE(idleBeforeMessage);
  EXPECT_EQ(Narrow(notFound.text), kNotFoundMessage);
  EXPECT_EQ(notFound.buttons, std::vector<std::wstring>{L"中止(&A)"});
  EXPECT_FALSE(notFound.anyDefault);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(location::ReadGameDir(), "") << "nothing stored; the application ended for want of a folder";
}

// The close box only marks the dialog for closing: the search runs to its
// end, reports, and then the dialog closes (and, with no folder, the program).
TEST_F(Win32Forms, CloseBoxDuringTheSearchLetsItFinishAndReportFirst) {
  // The same tree of 1040 folders, so that the close message arrives in the middle of the walk.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 25; ++j) fs::create_directories(temp_ / "root" / std::to_string(i) / std::to_string(j));
  CreateForms({Text(temp_ / "root") + "\\"});

  bool searchedOn = false;
  SeenBox notFound;
  Script script({Press(Dialog, L"自動検索"),
                 {[] { return Form3->Label6->Caption() != "" && !TopWindow(kMessageClass); },
                  [] { PostMessageW(Dialog(), WM_CLOSE, 0, 0); }},
                 {[] { return TopWindow(kMessageClass) != nullptr; },
                  [&] { searchedOn = Form3->Visible() && Form3->Label6->Caption() != "検索中 " + Text(temp_ / "root") + "\\"; }},
                 AnswerBox(L"情報", L"中止(&A)", notFound)});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_TRUE(searchedOn) << "the dialog stayed open and the walk went on past the root";
  EXPECT_EQ(Narrow(notFound.text), kNotFoundMessage);
  EXPECT_FALSE(Form3->Visible());
  EXPECT_EQ(Form3->Button1->Caption(), kAutoSearchCaption);
}

TEST_F(Win32Forms, ManualChoiceOfANewFolderAsksCreatesItAndStoresNothing) {
  CreateForms();
  // Neither the folder nor its parent exists, so accepting the choice has to create two levels.
  const fs::path chosen = temp_ / L"新規" / L"フォルダ";
  std::wstring startedIn;
  bool pickerStayedAfterNo = false;
  bool dialogStayed = false;
  SeenBox no, yes;
  auto picker = [] { return TopWindow(kPickerClass); };
  Script script({Press(Dialog, L"手動設定"),
                 {[picker] { return picker() != nullptr; },
                  [&] {
                    // The picker's first edit field holds the path. It is read before it is
                    // overwritten, to learn where the picker started.
                    HWND edit = Children(picker(), L"Edit").at(0);
                    startedIn = WindowText(edit);
                    SetWindowTextW(edit, chosen.c_str());
                    PostClick(ChildWithText(picker(), L"Button", L"OK"));
                  }},
                 AnswerBox(L"確認", L"いいえ(&N)", no),
                 {[picker] { return picker() && !TopWindow(kMessageClass); },
                  [&] {
                    // After the answer No the picker is still open and nothing has been created;
                    // pressing OK again brings the same question for the Yes round.
                    pickerStayedAfterNo = !fs::exists(chosen);
                    PostClick(ChildWithText(picker(), L"Button", L"OK"));
                  }},
                 AnswerBox(L"確認", L"はい(&Y)", yes),
                 {[picker] { return !picker() && !TopWindow(kMessageClass) && Dialog(); },
                  [&] {
                    // The new folder holds no marker, so the choice is not accepted: the picker
                    // closes but the dialog stays, and nothing is stored.
                    dialogStayed = true;
                    PostClick(ChildWithText(Dialog(), L"Button", L"終了"));
                  }}});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(startedIn, temp_.wstring()) << "the picker starts in the current folder";
  EXPECT_EQ(Narrow(no.text), platform::SConfirmCreateDir);
  EXPECT_EQ(no.buttons, (std::vector<std::wstring>{L"はい(&Y)", L"いいえ(&N)"}));
  EXPECT_TRUE(pickerStayedAfterNo);
  EXPECT_TRUE(fs::is_directory(chosen)) << "created with its missing parent";
  EXPECT_TRUE(dialogStayed);
  // Creating the folder is not enough to have it stored as the game folder.
  EXPECT_EQ(location::ReadGameDir(), "");
}

TEST_F(Win32Forms, ManualChoiceOfTheMarkedFolderStoresItAndClosesTheDialog) {
  const fs::path game = temp_ / L"ゲーム";
  fs::create_directory(game);
  // Upper case here and lower case in the automatic search: both must pass as the marker.
  std::ofstream(game / "QX_DATA.QXA");
  CreateForms();
  auto picker = [] { return TopWindow(kPickerClass); };
  Script script({Press(Dialog, L"手動設定"),
                 {[picker] { return picker() != nullptr; },
                  [&] {
                    SetWindowTextW(Children(picker(), L"Edit").at(0), L"ゲーム");  // relative to the current folder
                    PostClick(ChildWithText(picker(), L"Button", L"OK"));
                  }},
                 {[] { return Main() != nullptr; }, [] { PostMessageW(Main(), WM_CLOSE, 0, 0); }}});
  app_.Run();
  EXPECT_EQ(script.Left(), 0u);
  // The relative name was typed, but the full path with its closing separator is stored.
  EXPECT_EQ(location::ReadGameDir(), Text(game) + "\\");
}

TEST_F(Win32Forms, MessageBoxKeysEscapePressesNothingEnterPressesTheFocusedButton) {
  app_.Initialize();
  auto key = [](WPARAM virtualKey) {
    // GetFocus is called when the step runs, not when the script is built, so the key goes to the
    // control that has the focus by then.
    return [virtualKey] { PostMessageW(GetFocus(), WM_KEYDOWN, virtualKey, 0); };
  };
  auto box = [] { return TopWindow(kMessageClass) != nullptr; };
  {
    // The result mrCancel alone would not tell which message closed the box. The second step needs
    // the box still open after Escape, so no steps left means the key did nothing.
    Script script({{box, key(VK_ESCAPE)}, {box, [] { PostMessageW(TopWindow(kMessageClass), WM_CLOSE, 0, 0); }}});
    EXPECT_EQ(platform::MessageDlg("x", platform::TMsgDlgType::mtInformation, {platform::TMsgDlgBtn::mbAbort}, 0),
              platform::mrCancel)
        << "Escape pressed nothing; the close box closed the box";
    EXPECT_EQ(script.Left(), 0u);
  }
  {
    // Tab moves the focus from the first button, Yes, to No, and Enter presses the focused one. An
    // Enter bound to the first button would give mrYes.
    Script script({{box, key(VK_TAB)}, {box, key(VK_RETURN)}});
    EXPECT_EQ(platform::MessageDlg("y", platform::TMsgDlgType::mtConfirmation,
                                   {platform::TMsgDlgBtn::mbYes, platform::TMsgDlgBtn::mbNo}, 0),
              platform::mrNo);
    EXPECT_EQ(script.Left(), 0u);
  }
}

}  // namespace
