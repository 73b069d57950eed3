// The install-folder dialog shown modally on its own, as the main window
// shows it, with its drive scan walking test roots.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "location/InstallLocationStore.h"
#include "platform/Forms.h"
#include "tests/forms/FormsTest.h"
#include "ui/Unit3.h"

namespace forms_test {
namespace {

namespace fs = std::filesystem;

const std::string kExit = "終了";
const std::string kManual = "手動設定";

// The walk's text for the folder names below root: each joined with one
// separator, so the root's own separator is doubled.
std::string Below(const std::string& root, std::initializer_list<std::string> names) {
  // With the root "/t/disk/" and the names A and B0 the result is "/t/disk//A/B0". There is no
  // separator at the end; tests that expect a stored folder add it.
  std::string text = root;
  for (const std::string& name : names) text += kSeparator + name;
  return text;
}

class InstallFolderDialogTest : public FormsTest {
 protected:
  // Holds once the status names a folder being searched, which the stop caption alone does not
  // show. It is static, like IdleLook, so that it can be passed directly as a step's condition.
  static bool Searching() {
    return Form3->Button1->Caption() == kStopCaption && Form3->Label6->Caption().starts_with("検索中 ");
  }
  static bool IdleLook() {
    return Form3->Button1->Caption() == kAutoSearchCaption && Form3->Button2->Enabled() &&
           Form3->Button3->Enabled();
  }
  // Looks at the buttons only. They can look like this with no search running, as the second
  // showing after a success checks.
  static bool SearchingLook() {
    return Form3->Button1->Caption() == kStopCaption && !Form3->Button2->Enabled() &&
           !Form3->Button3->Enabled();
  }
  bool DialogTakesInput() { return driver_.TakingInput(Window::Dialog); }
  void PressInDialog(const std::string& caption) { driver_.Press(Window::Dialog, caption); }
  void WhenDialogTakesInput(Script& script, std::function<void()> act) {
    script.Step(
        "dialog up", [this] { return DialogTakesInput(); }, std::move(act));
  }
  // Many empty folders: a walk long enough to be caught running.
  void MakeWideTree(const fs::path& root) {
    // Makes 40 folders of 25 each, 1040 in all below root and none with a marker, so a search that
    // stays in this tree finds nothing.
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 25; ++j)
        fs::create_directories(root / ("d" + std::to_string(i)) / std::to_string(j));
  }
  // ShowModal returns only when the dialog has closed, so the script must be complete and started
  // before it. The result is the dialog's modal result.
  int ShowDialog(Script& script) {
    script.Start();
    return Form3->ShowModal();
  }
};

TEST_F(InstallFolderDialogTest, DesignValuesAndCentring) {
  CreateForms();
  Script script;
  // The values are read while the dialog is up, as the centring is that of the shown window.
  WhenDialogTakesInput(script, [this] {
    EXPECT_EQ(Form3->ClientWidth(), 418);
    EXPECT_EQ(Form3->ClientHeight(), 175);
    EXPECT_EQ(Form3->Left(), (platform::Screen->Width() - Form3->Width()) / 2);
    EXPECT_EQ(Form3->Top(), (platform::Screen->Height() - Form3->Height()) / 2);
    EXPECT_EQ(Form3->Caption(), "インストール先不明");
    EXPECT_EQ(Form3->Button1->Left(), 8);
    EXPECT_EQ(Form3->Button3->Width(), 81);
    EXPECT_TRUE(IdleLook());
    PressInDialog(kExit);
  });
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(Form3->Visible());
  // Leaving by the exit button stores no folder.
  EXPECT_EQ(location::ReadGameDir(), "");
}

// Compares the status text and the buttons at two moments, at the stop and when the message
// appears, to show that the stop took effect in between.
TEST_F(InstallFolderDialogTest, StoppedSearchRestoresIdleAtOnceThenReportsNotFound) {
  const fs::path disk = temp_ / "disk";
  MakeWideTree(disk);
  CreateForms({RootText(disk), RootText(temp_ / "second")});
  Form3->Search.Hooks().Pacing = {};  // the stop is to come at a folder of the first root
  // The second root really exists, so if the status never names it, that is due to the stop and
  // not to a missing folder.
  fs::create_directories(temp_ / "second");
  std::string statusAtStop;
  bool idleAtBox = false;
  BoxAnswered box;
  std::string statusAtBox;
  bool openAfterBox = false;
  Script script;
  WhenDialogTakesInput(script, [this] { PressInDialog(kAutoSearchCaption); });
  script.Step("search running", Searching, [&] {
    // Read before the press, because the press itself changes the state of the search.
    statusAtStop = Form3->Label6->Caption();
    PressInDialog(kStopCaption);  // handled nested inside the search
  });
  script.Step(
      "not-found message", [this] { return driver_.TakingInput(Window::Box); },
      [&] {
        // Sampled while the message is still up. ReadAndAnswerBox closes the box, after which the
        // dialog's look would no longer prove that the stop itself restored it.
        statusAtBox = Form3->Label6->Caption();
        idleAtBox = IdleLook();
      });
  ReadAndAnswerBox(script, box, "中止(&A)");
  script.Step(
      "dialog open again", [this] { return DialogTakesInput(); },
      [&] {
        openAfterBox = true;
        PressInDialog(kExit);
      });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(idleAtBox) << "the stop restored the idle look before the message";
  EXPECT_EQ(statusAtBox, statusAtStop);  // no folder entered after the stop
  // Together with the equality above, this shows that the status did not name the second root at
  // the message either.
  EXPECT_EQ(statusAtStop.find(RootText(temp_ / "second")), std::string::npos);
  ExpectProgramMessage(box, kNotFoundMessage, "中止(&A)");
  EXPECT_TRUE(openAfterBox);
  EXPECT_EQ(location::ReadGameDir(), "");
}

// Names of folder's entries in the order a listing returns them.
std::vector<std::string> ListingOrder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(Text(entry.path().filename()));
  return names;
}

TEST_F(InstallFolderDialogTest, StopFollowedByALateMatchStoresTheOpenFolderAndCloses) {
  // A holds a subfolder listed before the marker: the stop comes while the
  // walk is inside the subfolder, and A's listing then still meets the marker.
  const fs::path disk = temp_ / "disk";
  const fs::path a = disk / "A";
  MakeMarkedFolder(a);
  std::string sub;
  // Tries B0, B1 and so on until one is listed ahead of the marker. Rejected names are removed, so
  // A ends up with just the marker and the chosen subfolder. If none of the 50 fits, sub stays
  // empty and the assertion below ends the test.
  for (int i = 0; i < 50 && sub.empty(); ++i) {
    const std::string name = "B" + std::to_string(i);
    fs::create_directories(a / name / "C");
    if (ListingOrder(a).front() == name)
      sub = name;
    else
      fs::remove_all(a / name);
  }
  ASSERT_FALSE(sub.empty()) << "no subfolder name lists before the marker";
  MakeWideTree(a / sub);  // a walk long enough to be caught inside the subfolder
  // Used as a prefix, so the condition holds in the subfolder and anywhere below it: "…//A/B0"
  // also matches "…//A/B0/d3/7".
  const std::string inside = "検索中 " + Below(RootText(disk), {"A", sub});
  CreateForms({RootText(disk)});
  Form3->Search.Hooks().Pacing = {};  // the stop is to come in one given folder
  Script script;
  WhenDialogTakesInput(script, [this] { PressInDialog(kAutoSearchCaption); });
  script.Step(
      "search inside the subfolder", [&] { return Form3->Label6->Caption().starts_with(inside); },
      [this] { PressInDialog(kStopCaption); });
  // No step presses the exit button: the dialog has to close by itself on the late match.
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  ASSERT_TRUE(script.Finished());
  // For the root "/t/disk/" this is "/t/disk//A/": the doubled separator of the walk and one more
  // at the end.
  EXPECT_EQ(location::ReadGameDir(), Below(RootText(disk), {"A"}) + kSeparator);
  EXPECT_FALSE(Form3->Visible());
  // The stop had already restored the buttons, and the late match leaves them so. A success
  // without a stop leaves the stop look instead.
  EXPECT_TRUE(IdleLook());
}

// A close request during a search neither stops the walk nor hides the dialog; it takes effect
// after the search has ended and its message is answered.
TEST_F(InstallFolderDialogTest, CloseBoxDuringASearchWaitsForItsEnd) {
  const fs::path disk = temp_ / "disk";
  MakeWideTree(disk);
  CreateForms({RootText(disk)});
  bool openAtMessage = false;
  bool searchedOn = false;
  BoxAnswered box;
  Script script;
  WhenDialogTakesInput(script, [this] { PressInDialog(kAutoSearchCaption); });
  script.Step("search running", Searching, [this] { driver_.CloseBox(Window::Dialog); });
  script.Step(
      "not-found message", [this] { return driver_.TakingInput(Window::Box); },
      [&] {
        openAtMessage = driver_.Shown(Window::Dialog);
        // The status for the root itself is "検索中 " and the root's text. A different one at the
        // message means that the walk entered further folders after the start.
        searchedOn = Form3->Label6->Caption() != "検索中 " + RootText(disk);
      });
  ReadAndAnswerBox(script, box, "中止(&A)");
  // Nothing is pressed in the dialog after the message, so the return of ShowModal is itself proof
  // that the earlier close request was kept.
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(openAtMessage);
  EXPECT_TRUE(searchedOn) << "the walk went on past the root";
  EXPECT_EQ(box.seen.text, kNotFoundMessage);
  EXPECT_FALSE(Form3->Visible());
  EXPECT_TRUE(IdleLook());
}

// Shows the same form twice. The first search succeeds and leaves the buttons in the stop look,
// and the second showing must start from there and return to idle on one press.
TEST_F(InstallFolderDialogTest, SecondShowingAfterASuccessStartsInTheStopState) {
  const fs::path disk = temp_ / "disk";
  MakeMarkedFolder(disk / "x" / "game");
  CreateForms({RootText(disk)});
  Script first;
  WhenDialogTakesInput(first, [this] { PressInDialog(kAutoSearchCaption); });
  ShowDialog(first);
  ASSERT_TRUE(first.Finished());
  // The marker lies two levels down, so for the root "/t/disk/" the stored text is
  // "/t/disk//x/game/".
  EXPECT_EQ(location::ReadGameDir(), Below(RootText(disk), {"x", "game"}) + kSeparator);
  EXPECT_TRUE(SearchingLook());
  EXPECT_FALSE(Form3->Visible());
  const std::string status = Form3->Label6->Caption();

  // Replaces the folder just found. A search in the second showing would meet the marker again and
  // overwrite this value, so its survival shows that none ran.
  location::WriteGameDir("elsewhere");
  bool stopStateShown = false;
  Script second;
  second.Step(
      "dialog up again", [this] { return DialogTakesInput(); },
      [&] {
        stopStateShown = SearchingLook();
        // No search is running here, so the press on the stop button only has to bring back the
        // idle look.
        PressInDialog(kStopCaption);
      });
  second.Step("idle again", IdleLook, [this] { PressInDialog(kExit); });
  ShowDialog(second);
  ASSERT_TRUE(second.Finished());
  EXPECT_TRUE(stopStateShown);
  EXPECT_EQ(Form3->Label6->Caption(), status);  // the press ran no search
  EXPECT_EQ(location::ReadGameDir(), std::string("elsewhere") + kSeparator);
}

TEST_F(InstallFolderDialogTest, MarkerDirectlyInARootStoresTheRootWithASecondSeparator) {
  const fs::path disk = temp_ / "disk";
  // The marker is spelled in mixed case, so this also covers the search ignoring letter case.
  MakeMarkedFolder(disk, "qx_data.QXA");
  CreateForms({RootText(temp_ / "empty"), RootText(disk)});
  // The first root holds no marker, so the search has to go on to the second. It may be created
  // after the forms, because the roots are walked only once the search button is pressed.
  fs::create_directories(temp_ / "empty");
  Script script;
  WhenDialogTakesInput(script, [this] { PressInDialog(kAutoSearchCaption); });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  // RootText already ends in a separator and the store adds another: "/t/disk/" becomes
  // "/t/disk//".
  EXPECT_EQ(location::ReadGameDir(), RootText(disk) + kSeparator);
}

struct ManualChoice {
  const char* marker;
  const char* folder;
  bool typedRelative;  // typed as a name in the current folder
};

// GoogleTest finds this function by its name and parameter type and prints the case with it;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const ManualChoice& choice, std::ostream* out) {
  *out << choice.marker << " in " << choice.folder << (choice.typedRelative ? ", typed as a name" : "");
}

class ManualMarkerTest : public InstallFolderDialogTest,
                         public ::testing::WithParamInterface<ManualChoice> {};

TEST_P(ManualMarkerTest, AcceptsTheMarkerInAnyLetterCase) {
  const fs::path game = temp_ / PathOf(GetParam().folder);
  MakeMarkedFolder(game, GetParam().marker);
  CreateForms();
  Script script;
  // A bare name is resolved against the current folder, which SetUp made temp_, so both ways of
  // typing must store the same full path.
  ChooseInPicker(script, GetParam().typedRelative ? GetParam().folder : Text(game));
  EXPECT_EQ(ShowDialog(script), platform::mrCancel);
  ASSERT_TRUE(script.Finished());
  // Unlike a folder found by the search, a chosen one has no doubled separator: only the one at
  // the end is added.
  EXPECT_EQ(location::ReadGameDir(), Text(game) + kSeparator);
  EXPECT_FALSE(Form3->Visible());
}

INSTANTIATE_TEST_SUITE_P(Names, ManualMarkerTest,
                         ::testing::Values(ManualChoice{"qx_data.qxa", "game", false},
                                           ManualChoice{"QX_DATA.QXA", "game", false},
                                           ManualChoice{"Qx_Data.Qxa", "game", false},
                                           ManualChoice{"QX_DATA.QXA", "ゲーム", true}));

// Two near misses, a folder with the marker's name and a file with a longer name, must both fail
// to count as the marker.
TEST_F(InstallFolderDialogTest, ManualChoiceWithoutTheMarkerKeepsTheDialogOpen) {
  const fs::path plain = temp_ / "plain";
  fs::create_directories(plain / "QX_DATA.QXA");  // a folder of that name is no marker
  std::ofstream(plain / "QX_DATA.QXA.bak") << "x";
  CreateForms();
  bool stillOpen = false;
  Script script;
  ChooseInPicker(script, Text(plain));
  // The dialog takes input again once the picker has gone. A choice taken as valid would have
  // closed it, and this step would not be reached.
  script.Step(
      "back in the dialog", [this] { return DialogTakesInput(); },
      [&] {
        stillOpen = driver_.Shown(Window::Dialog);
        PressInDialog(kExit);
      });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(location::ReadGameDir(), "");
}

// Goes through the question twice: No must leave the disk and the picker as they were, and Yes
// must create the folder. The new folder has no marker, so the dialog stays open and nothing is
// stored.
TEST_F(InstallFolderDialogTest, TypedNewFolderIsCreatedAfterAYesAndStoresNothing) {
  // Three levels are missing, so the creation has to make the parents as well. PathOf keeps the
  // Japanese names UTF-8 on every platform.
  const fs::path fresh = temp_ / PathOf("新規") / "a" / PathOf("フォルダ");
  CreateForms();
  std::string startedIn;
  BoxAnswered no;
  bool pickerKeptOpen = false;
  Script script;
  WhenDialogTakesInput(script, [this] { PressInDialog(kManual); });
  script.Step(
      "picker up", [this] { return driver_.TakingInput(Window::Picker); },
      [&] {
        startedIn = driver_.PickerName();
        driver_.TypeInPicker(Text(fresh));
        driver_.Press(Window::Picker, "OK");
      });
  ReadAndAnswerBox(script, no, "いいえ(&N)");
  script.Step(
      "picker still up", [this] { return driver_.TakingInput(Window::Picker); },
      [&] {
        // That this step runs shows the picker is up; the missing folder shows that No created
        // nothing.
        pickerKeptOpen = !fs::exists(fresh);
        // The typed text is still in the field, so pressing OK again without typing has to bring
        // the same question.
        driver_.Press(Window::Picker, "OK");
      });
  // Escape would answer No again.
  script.Step(
      "asked again", [this] { return driver_.TakingInput(Window::Box); },
      [this] { driver_.Press(Window::Box, "はい(&Y)"); });
  script.Step(
      "back in the dialog", [this] { return DialogTakesInput(); }, [this] { PressInDialog(kExit); });
  ShowDialog(script);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(startedIn, Text(temp_)) << "the picker starts in the current folder";
  EXPECT_EQ(no.seen.title, "確認");
  EXPECT_EQ(no.seen.text, "指定されたディレクトリが存在しません。作成しますか？");
  EXPECT_EQ(no.seen.captions, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)"}));
  EXPECT_FALSE(no.keptByEscape) << "Escape answers the box with No";
  EXPECT_TRUE(pickerKeptOpen);
  EXPECT_TRUE(fs::is_directory(fresh)) << "created with its missing parents";
  EXPECT_EQ(location::ReadGameDir(), "");
}

}  // namespace
}  // namespace forms_test
