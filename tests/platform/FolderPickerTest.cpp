// The folder picker on its own: where it starts, what it makes current,
// what it hands back.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "platform/Dialogs.h"
#include "tests/support/qt/FormDriver.h"
#include "tests/support/qt/FormsFixture.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;
using platform::TSelectDirOpt;

// All the tests here run the picker with these three. The new-folder test rests on them for the
// question it answers and for the folder being there once the picker has returned.
constexpr platform::TSelectDirOpts kOptions{TSelectDirOpt::sdAllowCreate, TSelectDirOpt::sdPerformCreate,
                                            TSelectDirOpt::sdPrompt};

// The helpers look the widgets up by name in the open dialog, so the tests call them only from
// inside a script step, while the picker is up.
class FolderPickerTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    app_.Initialize();
  }
  static QWidget* Picker() { return Window("SelectDirDlg"); }
  // The text as displayed, which is shortened in the middle when the path is too wide; comparing
  // it with a whole path works only for a path that fits.
  static QString Shown() { return Picker()->findChild<QLabel*>("CurrentFolder")->text(); }
  static void Type(const std::string& text) {
    Picker()->findChild<QLineEdit*>("DirectoryName")->setText(QString::fromStdString(text));
  }
  static void Press(const char* button) { Click(ButtonOf(Picker(), button)); }
  static void Open(const QString& name) {
    // A missing folder is recorded without ending the step, so the button press that follows still
    // closes the picker and the modal call returns.
    if (!OpenListedFolder(name)) ADD_FAILURE() << "no folder " << name.toStdString() << " listed";
  }
  // Runs the picker with the script answering it.
  bool Pick(Script& script, std::string& folder) {
    // The script has to be started first: SelectDirectory returns only when the picker closes, and
    // the steps that close it run meanwhile.
    script.Start();
    // 1000 is the help context that the help button test reads back.
    return platform::SelectDirectory(folder, kOptions, 1000);
  }
};

TEST_F(FolderPickerTest, StartsInTheCurrentFolderAndLeavesTheLastOpenedOneCurrent) {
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
        // Read before Cancel is pressed, which shows that opening a folder changes the process's
        // current folder at once, not when the picker closes.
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
        // With the name box empty, OK hands back the folder that is open, here start.
        Type("");
        Press("OK");
      });
  // Emptied so that a path found in it afterwards can only come from the second run.
  folder.clear();
  EXPECT_TRUE(Pick(second, folder));
  EXPECT_EQ(secondShown.toStdString(), (start / "child").string());
  EXPECT_EQ(folder, start.string());
}

// A path far wider than the picker: the picker keeps its size, and the label
// shows both ends of the path around an ellipsis, the whole path as its
// tooltip.
TEST_F(FolderPickerTest, KeepsItsSizeAndElidesALongPathInTheMiddle) {
  fs::path deep = fs::canonical(temp_);
  // Each round adds a separator and 40 letters. From a base of 20 characters, five rounds give 225
  // and the sixth 266, which ends the loop. Each folder has its own letter, so a wrong piece of
  // the path can't pass for the right one.
  for (char letter = 'a'; deep.string().size() < 250; ++letter) deep /= std::string(40, letter);
  fs::create_directories(deep / "inner");
  fs::current_path(deep);
  // Copies of what the widgets show, taken while the picker is up, because the checks run after it
  // has closed.
  struct Seen {
    QSize size;
    QString text, tooltip;
    bool fits = false;
  };
  const auto see = [] {
    auto* label = Picker()->findChild<QLabel*>("CurrentFolder");
    // Measured with the label's own font against the room inside its margins, so it holds for
    // whatever font the machine has.
    return Seen{Picker()->size(), label->text(), label->toolTip(),
                label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width()};
  };
  Seen start, inner;
  Script script;
  script.Step(
      "picker up", [] { return IsActiveModal("SelectDirDlg"); },
      [&] {
        start = see();
        Open("inner");
        inner = see();
        Press("Cancel");
      });
  std::string folder;
  EXPECT_FALSE(Pick(script, folder));
  EXPECT_EQ(start.size, QSize(358, 307));
  EXPECT_EQ(inner.size, start.size);
  for (const auto& [seen, path] : {std::pair{start, deep}, std::pair{inner, deep / "inner"}}) {
    const QString whole = QString::fromStdString(path.string());
    EXPECT_EQ(seen.tooltip, whole);
    EXPECT_TRUE(seen.fits) << seen.text.toStdString();
    const qsizetype ellipsis = seen.text.indexOf(QChar(0x2026));
    // indexOf gives -1 without an ellipsis, and 0 would mean that nothing of the path's start is
    // shown; the checks below need a real position to cut at.
    ASSERT_GT(ellipsis, 0) << seen.text.toStdString();
    EXPECT_TRUE(whole.startsWith(seen.text.left(ellipsis))) << seen.text.toStdString();
    EXPECT_TRUE(whole.endsWith(seen.text.mid(ellipsis + 1))) << seen.text.toStdString();
    EXPECT_GT(seen.text.size() - ellipsis - 1, 4) << "the end of the path is shown";
  }
}

TEST_F(FolderPickerTest, ReturnsFoldersWithoutTrailingSeparatorButTheRootKeepsItsOwn) {
  const fs::path folder = fs::canonical(temp_) / "kept";
  fs::create_directories(folder);
  // A typed trailing separator is dropped, a relative name comes back as a full path, and the root
  // stays "/" because without its separator nothing would be left.
  struct Case {
    std::string typed, expected;
  } cases[] = {{folder.string() + "/", folder.string()}, {"kept", folder.string()}, {"/", "/"}};
  for (const Case& c : cases) {
    // Set anew for each case, since "kept" is resolved against the current folder and an earlier
    // run may have left another one current.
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
        // Asked straight after the click and before Cancel, while a picker closed by Help would
        // still be noticed.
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
  // The question appears only after OK, so a step of its own waits for the box and answers it with
  // Yes.
  script.Step(
      "asked", [] { return ActiveBox() != nullptr; },
      [&] {
        absentWhenAsked = !fs::exists(fresh);
        EXPECT_EQ(ActiveBox()->windowTitle(), "確認");
        Click(BoxButton(ActiveBox(), "はい(&Y)"));
      });
  std::string folder;
  EXPECT_TRUE(Pick(script, folder));
  EXPECT_TRUE(absentWhenAsked);
  EXPECT_EQ(folder, fresh.string());
  // None of x, y and z existed before, so z can be a folder only if both parents were made too.
  EXPECT_TRUE(fs::is_directory(fresh));
}

}  // namespace
}  // namespace ui_test
