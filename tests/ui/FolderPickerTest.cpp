// The folder picker on its own: where it starts, what it makes current,
// what it hands back.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "platform/Dialogs.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/FormsFixture.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;
using platform::TSelectDirOpt;

constexpr platform::TSelectDirOpts kOptions{TSelectDirOpt::sdAllowCreate, TSelectDirOpt::sdPerformCreate,
                                            TSelectDirOpt::sdPrompt};

// The picker is modal, so each test first scripts its answers and then calls Pick, which returns
// once the picker has closed. The helpers look the picker up afresh at each call and dereference
// the result, so they belong inside a step whose condition has seen it up.
class FolderPickerTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    app_.Initialize();
  }
  static QWidget* Picker() { return Window("SelectDirDlg"); }
  static QString Shown() { return Picker()->findChild<QLabel*>("CurrentFolder")->text(); }
  static void Type(const std::string& text) {
    Picker()->findChild<QLineEdit*>("DirectoryName")->setText(QString::fromStdString(text));
  }
  static void Press(const char* button) { Click(ButtonOf(Picker(), button)); }
  // Opens the listed folder of that name as a double click does.
  static void Open(const QString& name) {
    QListWidget* list = Picker()->findChild<QListWidget*>("Folders");
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->text().trimmed() == name) {
        // The signal is emitted directly instead of sending mouse events, and its effect is
        // checked as soon as Open returns.
        emit list->itemActivated(list->item(row));
        return;
      }
    // A missing row fails the test without stopping the script, so the act still goes on to press
    // the button that closes the picker.
    ADD_FAILURE() << "no folder " << name.toStdString() << " listed";
  }
  // Runs the picker with the script answering it.
  bool Pick(Script& script, std::string& folder) {
    // Armed first, because the call below blocks; the script's timer then fires from the picker's
    // own event loop.
    script.Start();
    return platform::SelectDirectory(folder, kOptions, 1000);
  }
};

TEST_F(FolderPickerTest, StartsInTheCurrentFolderAndLeavesTheLastOpenedOneCurrent) {
  // Resolved up front, since the current folder is reported without symbolic links and would
  // otherwise differ from a temp_ reached through one.
  const fs::path start = fs::canonical(temp_) / "start";
  fs::create_directories(start / "child");
  fs::current_path(start);
  QString startShown;
  std::string currentWhileOpen;
  Script first;
  first.Step(
      "picker up", [] { return IsActiveModal("SelectDirDlg"); },
      [&] {
        startShown = Shown();
        Open("child");
        // Read before the picker closes, to show that opening a folder is what changes the current
        // one, not closing.
        currentWhileOpen = fs::current_path().string();
        Press("Cancel");
      });
  std::string folder;
  EXPECT_FALSE(Pick(first, folder));
  EXPECT_EQ(startShown.toStdString(), start.string());
  EXPECT_EQ(currentWhileOpen, (start / "child").string());
  EXPECT_EQ(fs::current_path(), start / "child");  // a cancel keeps it

  QString secondShown;
  Script second;
  second.Step(
      "picker up again", [] { return IsActiveModal("SelectDirDlg"); },
      [&] {
        secondShown = Shown();
        Open("start");  // an ancestor from the chain above the folder
        // With the name emptied, OK hands back the folder last opened, here start.
        Type("");
        Press("OK");
      });
  folder.clear();
  EXPECT_TRUE(Pick(second, folder));
  EXPECT_EQ(secondShown.toStdString(), (start / "child").string());
  EXPECT_EQ(folder, start.string());
}

TEST_F(FolderPickerTest, ReturnsFoldersWithoutTrailingSeparatorButTheRootKeepsItsOwn) {
  const fs::path folder = fs::canonical(temp_) / "kept";
  fs::create_directories(folder);
  struct Case {
    std::string typed, expected;
  } cases[] = {{folder.string() + "/", folder.string()}, {"kept", folder.string()}, {"/", "/"}};
  for (const Case& c : cases) {
    // Reset for each case, since a pick can move the current folder: were it already kept, the
    // typed name "kept" would mean kept/kept.
    fs::current_path(fs::canonical(temp_));
    Script script;
    script.Step(
        "picker up", [] { return IsActiveModal("SelectDirDlg"); },
        [&] {
          Type(c.typed);
          Press("OK");
        });
    std::string chosen;
    EXPECT_TRUE(Pick(script, chosen)) << c.typed;
    EXPECT_EQ(chosen, c.expected) << c.typed;
  }
}

TEST_F(FolderPickerTest, HelpButtonCarriesTheHelpContextAndLeavesThePickerOpen) {
  bool openAfterHelp = false;
  QVariant context;
  QString caption;
  Script script;
  script.Step(
      "picker up", [] { return IsActiveModal("SelectDirDlg"); },
      [&] {
        QPushButton* help = ButtonOf(Picker(), "Help");
        caption = help->text();
        context = help->property("helpContext");
        Click(help);
        openAfterHelp = IsActiveModal("SelectDirDlg");
        Press("Cancel");
      });
  std::string folder;
  EXPECT_FALSE(Pick(script, folder));
  EXPECT_EQ(caption, "ヘルプ(&H)");
  EXPECT_EQ(context.toInt(), 1000);
  EXPECT_TRUE(openAfterHelp);
}

TEST_F(FolderPickerTest, NewFolderIsCreatedWithItsParentsOnlyOnceThePickerClosesWithOk) {
  const fs::path fresh = fs::canonical(temp_) / "x" / "y" / "z";
  bool absentWhenAsked = false;
  Script script;
  script.Step(
      "picker up", [] { return IsActiveModal("SelectDirDlg"); },
      [&] {
        Type(fresh.string());
        Press("OK");
      });
  script.Step(
      "asked", [] { return ActiveBox() != nullptr; },
      [&] {
        // Sampled while the question is still open: the folder may appear only after the answer.
        // Neither x nor y exists yet, so the final check also shows that the parents were made.
        absentWhenAsked = !fs::exists(fresh);
        EXPECT_EQ(ActiveBox()->windowTitle(), "確認");
        Click(BoxButton(ActiveBox(), "はい(&Y)"));
      });
  std::string folder;
  EXPECT_TRUE(Pick(script, folder));
  EXPECT_TRUE(absentWhenAsked);
  EXPECT_EQ(folder, fresh.string());
  EXPECT_TRUE(fs::is_directory(fresh));
}

}  // namespace
}  // namespace ui_test
