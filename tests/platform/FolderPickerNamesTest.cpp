// The install-folder dialog's manual choice of folders whose names the
// picker can only show lossily or that a trimmed text would change: what is
// stored is the folder's own bytes and one separator.
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "location/InstallLocationStore.h"
#include "platform/Forms.h"
#include "tests/support/qt/FormDriver.h"
#include "tests/support/qt/FormsFixture.h"
#include "ui/Unit3.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;

QWidget* Picker() {
  return Window("SelectDirDlg");
}

struct NameCase {
  const char* label;
  std::string name;  // the folder's bytes
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.label;
}

const NameCase kShiftJis{"ShiftJis", "\x83\x51\x81\x5B\x83\x80"};  // "ゲーム" in Shift-JIS
const NameCase kBlanks[] = {
    {"TrailingBlank", "Game "}, {"LeadingBlank", " Game"}, {"BlanksBothEnds", "  Game  "}};

std::string Label(const ::testing::TestParamInfo<NameCase>& info) {
  return info.param.label;
}

class FolderPickerNamesTest : public FormsTest, public ::testing::WithParamInterface<NameCase> {
 protected:
  // The parameter's folder, holding the marker, in a parent folder of its
  // own that is made current; then the forms.
  std::string MakeGameFolder() {
    parent_ = fs::canonical(temp_) / "games";
    const std::string folder = (parent_ / GetParam().name).string();
    MakeMarkedFolder(folder);
    fs::current_path(parent_);
    CreateForms();
    return folder;
  }
  // Runs the install-folder dialog with the manual choice scripted by pick.
  static void ChooseManually(std::function<void()> pick) {
    Script script;
    script.Step(
        "dialog up", [] { return IsActiveModal("Form3"); },
        [] { Click(ButtonOf(Window("Form3"), "Button2")); });
    script.Step(
        "picker up", [] { return IsActiveModal("SelectDirDlg"); }, pick);
    script.Start();
    Form3->ShowModal();
    EXPECT_TRUE(script.Finished());
  }

  fs::path parent_;
};
// Names that can be typed: a folder whose name is not UTF-8 can only be
// browsed to.
class FolderPickerTypedNamesTest : public FolderPickerNamesTest {};

// Browsed to: the parent is current, the folder is opened from the list and
// OK is pressed with the name box as the picker filled it.
TEST_P(FolderPickerNamesTest, BrowsedFolderIsStoredWithItsOwnBytes) {
  const std::string folder = MakeGameFolder();
  bool listed = false;
  std::string currentWhileOpen;
  ChooseManually([&] {
    listed = OpenListedFolder(
        QString::fromUtf8(GetParam().name.data(), static_cast<qsizetype>(GetParam().name.size())));
    currentWhileOpen = fs::current_path().string();
    Click(ButtonOf(Picker(), "OK"));
  });
  EXPECT_TRUE(listed);
  EXPECT_EQ(currentWhileOpen, folder);
  EXPECT_EQ(location::ReadGameDir(), folder + "/");
  EXPECT_FALSE(Form3->Visible());
  std::vector<std::string> siblings;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent_))
    if (entry.is_directory()) siblings.push_back(entry.path().filename().string());
  EXPECT_EQ(siblings, std::vector<std::string>{GetParam().name}) << "no folder was made";
}

// Typed: the name box's text is taken as typed, blanks included.
TEST_P(FolderPickerTypedNamesTest, TypedNameIsTakenAsTyped) {
  const std::string folder = MakeGameFolder();
  ChooseManually([] {
    Picker()->findChild<QLineEdit*>("DirectoryName")->setText(QString::fromStdString(GetParam().name));
    Click(ButtonOf(Picker(), "OK"));
  });
  EXPECT_EQ(location::ReadGameDir(), folder + "/");
  EXPECT_FALSE(Form3->Visible());
}

INSTANTIATE_TEST_SUITE_P(Names, FolderPickerNamesTest,
                         ::testing::Values(kShiftJis, kBlanks[0], kBlanks[1], kBlanks[2]), Label);
INSTANTIATE_TEST_SUITE_P(Names, FolderPickerTypedNamesTest, ::testing::ValuesIn(kBlanks), Label);

}  // namespace
}  // namespace ui_test
