// The install-folder dialog shown modally on its own, as the main window
// shows it, with its drive scan walking test roots.
#include <dirent.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <string>

#include "location/InstallLocationStore.h"
#include "platform/Forms.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/FormsFixture.h"
#include "ui/Unit3.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;

const QString kNotFound = QString::fromUtf8(kNotFoundMessage);

class InstallFolderDialogTest : public FormsTest {
 protected:
  // Asks for the status text as well as the button: the stop caption can stand there with no
  // search running, as after a successful one, so the caption alone would let a step fire too
  // early.
  static bool Searching() {
    return Form3->Button1->Caption() == kStopCaption && Form3->Label6->Caption().starts_with("検索中 ");
  }
  // Leaves Label6 out, because the label keeps its last folder after a search has ended.
  static bool IdleLook() {
    return Form3->Button1->Caption() == kAutoSearchCaption && Form3->Button2->Enabled() &&
           Form3->Button3->Enabled();
  }
  // Looks at the buttons alone, so it also holds for a reopened dialog in which no search is
  // running.
  static bool SearchingLook() {
    return Form3->Button1->Caption() == kStopCaption && !Form3->Button2->Enabled() &&
           !Form3->Button3->Enabled();
  }
  static void ClickDialog(const char* button) { Click(ButtonOf(Window("Form3"), button)); }
  // Many empty folders: a walk long enough to be caught running.
  void MakeWideTree(const fs::path& root) {
    for (int i = 0; i < 40; ++i) fs::create_directories(root / ("d" + std::to_string(i)) / "sub");
  }
  // The script has to be started first: ShowModal returns when the dialog closes, and the steps
  // run in its event loop. The last step, or the dialog itself, must therefore close it, or the
  // call does not come back.
  int ShowDialog(Script& script) {
    script.Start();
    return Form3->ShowModal();
  }
};

TEST_F(InstallFolderDialogTest, DesignValuesAndCentring) {
  CreateForms();
  Script script;
  script.Step(
      "dialog up", [] { return IsActiveModal("Form3"); },
      [] {
        EXPECT_EQ(Form3->ClientWidth(), 418);
        EXPECT_EQ(Form3->ClientHeight(), 175);
        EXPECT_EQ(Form3->Left(), (platform::Screen->Width() - Form3->Width()) / 2);
        EXPECT_EQ(Form3->Top(), (platform::Screen->Height() - Form3->Height()) / 2);
        EXPECT_EQ(Form3->Caption(), "インストール先不明");
        EXPECT_EQ(Form3->Button1->Left(), 8);
        EXPECT_EQ(Form3->Button3->Width(), 81);
        EXPECT_TRUE(IdleLook());
        ClickDialog("Button3");
      });
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(Form3->Visible());
  EXPECT_EQ(location::ReadGameDir(), "");
}

TEST_F(InstallFolderDialogTest, StoppedSearchRestoresIdleAtOnceThenReportsNotFound) {
  const fs::path disk = temp_ / "disk";
  MakeWideTree(disk);
  CreateForms({RootText(disk), RootText(temp_ / "second")});
  Form3->Search.Hooks().Pacing = {};  // the stop is to come at a folder of the first root
  fs::create_directories(temp_ / "second");
  std::string statusAtStop;
  bool idleAtStop = false;
  BoxSeen box{};
  std::string statusAtBox;
  Script script;
  script.Step(
      "dialog up", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button1"); });
  // Runs inside the search's own loop. IdleLook is read right after the click, before the search
  // has returned, so it proves that the click handler resets the buttons itself and does not leave
  // that to the end of the walk.
  script.Step("search running", Searching, [&] {
    ClickDialog("Button1");  // the stop click, nested inside the search
    idleAtStop = IdleLook();
    statusAtStop = Form3->Label6->Caption();
  });
  script.Step(
      "not-found message", [] { return ActiveBox() != nullptr; },
      [&] {
        statusAtBox = Form3->Label6->Caption();
        // Inspect presses Escape, so the box must survive that for the next line to find it
        // through ActiveBox again.
        box = Inspect(ActiveBox());
        Click(BoxButton(ActiveBox(), "中止(&A)"));
      });
  script.Step(
      "dialog open again", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button3"); });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(idleAtStop);
  EXPECT_EQ(statusAtBox, statusAtStop);  // no folder entered after the stop
  EXPECT_EQ(statusAtStop.find(RootText(temp_ / "second")), std::string::npos);
  EXPECT_EQ(box.title, "情報");
  EXPECT_EQ(box.text, kNotFound);
  EXPECT_EQ(box.icon, QMessageBox::Information);
  EXPECT_EQ(box.captions, QStringList{"中止(&A)"});
  EXPECT_FALSE(box.anyDefault);
  EXPECT_FALSE(box.closedByEscape);
  EXPECT_EQ(location::ReadGameDir(), "");
}

// Names of folder's entries in the order a listing returns them.
std::vector<std::string> ListingOrder(const fs::path& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

TEST_F(InstallFolderDialogTest, StopFollowedByALateMatchStoresTheOpenFolderAndCloses) {
  // A holds a subfolder listed before the marker: the stop comes while the
  // walk is inside the subfolder, and A's listing then still meets the marker.
  const fs::path disk = temp_ / "disk";
  const fs::path a = disk / "A";
  MakeMarkedFolder(a);
  std::string sub;
  // Which name lists first is up to the file system, so up to 50 are tried. A loser is removed
  // before the next attempt, so A holds just the marker and one candidate whenever the order is
  // read: if B0 lists after the marker, it goes and B1 is tried.
  for (int i = 0; i < 50 && sub.empty(); ++i) {
    const std::string name = "B" + std::to_string(i);
    fs::create_directories(a / name / "C");
    if (ListingOrder(a).front() == name)
      sub = name;
    else
      fs::remove_all(a / name);
  }
  ASSERT_FALSE(sub.empty()) << "no subfolder name lists before the marker";
  // RootText ends in a separator and the walk adds its own, giving .../disk//A/B0 for the first
  // candidate. The step below matches it as a prefix, so the status for the nested C counts as
  // inside too.
  const std::string inside = "検索中 " + RootText(disk) + "/A/" + sub;
  CreateForms({RootText(disk)});
  Form3->Search.Hooks().Pacing = {};  // the stop is to come in one given folder
  Script script;
  script.Step(
      "dialog up", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button1"); });
  script.Step(
      "search inside the subfolder", [&] { return Form3->Label6->Caption().starts_with(inside); },
      [] { ClickDialog("Button1"); });
  // A folder was stored, yet the result is mrCancel, the same as for a plain close; success shows
  // in the store, not in the return value.
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(location::ReadGameDir(), RootText(disk) + "/A/");
  EXPECT_FALSE(Form3->Visible());
  // The stop had already reset the buttons and the late match leaves them so, whereas a search
  // that succeeds without a stop leaves the stop state behind.
  EXPECT_TRUE(IdleLook());
}

TEST_F(InstallFolderDialogTest, CloseBoxDuringASearchWaitsForItsEnd) {
  const fs::path disk = temp_ / "disk";
  MakeWideTree(disk);
  CreateForms({RootText(disk)});
  bool openAtMessage = false;
  bool searchedOn = false;
  Script script;
  script.Step(
      "dialog up", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button1"); });
  // The close request arrives in the middle of the search and is held until the not-found message
  // has been answered. No later step closes the dialog: ShowModal returning shows that the request
  // was remembered.
  script.Step("search running", Searching, [] { Window("Form3")->close(); });
  script.Step(
      "not-found message", [] { return ActiveBox() != nullptr; },
      [&] {
        openAtMessage = IsVisible("Form3");
        searchedOn = Form3->Label6->Caption().find("/d") != std::string::npos;
        EXPECT_EQ(ActiveBox()->text(), kNotFound);
        Click(BoxButton(ActiveBox(), "中止(&A)"));
      });
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(openAtMessage);
  EXPECT_TRUE(searchedOn);
  EXPECT_FALSE(Form3->Visible());
  EXPECT_TRUE(IdleLook());
}

TEST_F(InstallFolderDialogTest, SecondShowingAfterASuccessStartsInTheStopState) {
  const fs::path disk = temp_ / "disk";
  MakeMarkedFolder(disk / "x" / "game");
  CreateForms({RootText(disk)});
  Script first;
  first.Step(
      "dialog up", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button1"); });
  ShowDialog(first);
  ASSERT_TRUE(first.Finished());
  EXPECT_EQ(location::ReadGameDir(), RootText(disk) + "/x/game/");
  EXPECT_TRUE(SearchingLook());
  const std::string status = Form3->Label6->Caption();

  // Differs from what the disk would give: a search started by the press would find x/game again
  // and overwrite this value. The store adds the separator, hence elsewhere/ below.
  location::WriteGameDir("elsewhere");
  bool stopStateShown = false;
  Script second;
  second.Step(
      "dialog up again", [] { return IsActiveModal("Form3"); },
      [&] {
        stopStateShown = SearchingLook();
        // With no search running, the press just turns the buttons back to idle and the dialog
        // stays open.
        ClickDialog("Button1");
      });
  second.Step("idle again", IdleLook, [] { ClickDialog("Button3"); });
  ShowDialog(second);
  ASSERT_TRUE(second.Finished());
  EXPECT_TRUE(stopStateShown);
  EXPECT_EQ(Form3->Label6->Caption(), status);  // the press ran no search
  EXPECT_EQ(location::ReadGameDir(), "elsewhere/");
}

TEST_F(InstallFolderDialogTest, MarkerDirectlyInARootStoresTheRootWithASecondSeparator) {
  const fs::path disk = temp_ / "disk";
  MakeMarkedFolder(disk, "qx_data.QXA");
  // The root without a marker comes first, so the match also shows that the scan moves on to the
  // next root.
  CreateForms({RootText(temp_ / "empty"), RootText(disk)});
  fs::create_directories(temp_ / "empty");
  Script script;
  script.Step(
      "dialog up", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button1"); });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(location::ReadGameDir(), RootText(disk) + "/");
}

class ManualMarkerTest : public InstallFolderDialogTest, public ::testing::WithParamInterface<const char*> {};

// The script ends with the picker: an accepted folder closes the dialog without a further click.
// The chosen path has no trailing separator, so one is added on storing, .../game to .../game/.
TEST_P(ManualMarkerTest, AcceptsTheMarkerInAnyLetterCase) {
  const fs::path game = temp_ / "game";
  MakeMarkedFolder(game, GetParam());
  CreateForms();
  Script script;
  ChooseInPicker(script, game.string());
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(location::ReadGameDir(), game.string() + "/");
  EXPECT_FALSE(Form3->Visible());
}

INSTANTIATE_TEST_SUITE_P(Names, ManualMarkerTest,
                         ::testing::Values("qx_data.qxa", "QX_DATA.QXA", "Qx_Data.Qxa"));

TEST_F(InstallFolderDialogTest, ManualChoiceWithoutTheMarkerKeepsTheDialogOpen) {
  const fs::path plain = temp_ / "plain";
  fs::create_directories(plain / "QX_DATA.QXA");  // a folder of that name is no marker
  std::ofstream(plain / "QX_DATA.QXA.bak") << "x";
  CreateForms();
  bool stillOpen = false;
  Script script;
  ChooseInPicker(script, plain.string());
  // The step waits for Form3 itself to take input, so a refusal that put up a message box would
  // stall the script here.
  script.Step(
      "back in the dialog", [] { return IsActiveModal("Form3"); },
      [&] {
        stillOpen = IsVisible("Form3");
        ClickDialog("Button3");
      });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(location::ReadGameDir(), "");
}

// The picker asks before creating; No returns to the picker with the path still typed, Yes creates
// the whole chain new/a/b. The new folder has no marker, so it is refused like any other and the
// dialog stays open.
TEST_F(InstallFolderDialogTest, TypedNewFolderIsCreatedAfterAYesAndStoresNothing) {
  const fs::path fresh = temp_ / "new" / "a" / "b";
  CreateForms();
  BoxSeen question{};
  bool pickerKeptOpen = false;
  Script script;
  ChooseInPicker(script, fresh.string());
  script.Step(
      "asked", [] { return ActiveBox() != nullptr; },
      [&] {
        question = Inspect(ActiveBox());
        Click(BoxButton(ActiveBox(), "いいえ(&N)"));
      });
  script.Step(
      "picker still up", [] { return IsActiveModal("SelectDirDlg"); },
      [&] {
        pickerKeptOpen = !fs::exists(fresh);
        Click(ButtonOf(Window("SelectDirDlg"), "OK"));
      });
  script.Step(
      "asked again", [] { return ActiveBox() != nullptr; },
      [] { Click(BoxButton(ActiveBox(), "はい(&Y)")); });
  script.Step(
      "back in the dialog", [] { return IsActiveModal("Form3"); }, [] { ClickDialog("Button3"); });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(question.text, "指定されたディレクトリが存在しません。作成しますか？");
  EXPECT_EQ(question.captions, (QStringList{"はい(&Y)", "いいえ(&N)"}));
  EXPECT_TRUE(pickerKeptOpen);
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_EQ(location::ReadGameDir(), "");
}

}  // namespace
}  // namespace ui_test
