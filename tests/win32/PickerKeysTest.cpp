// The folder picker's keys on the Win32 backend, pressed as real key input
// on a virtual display: the labels' underlined letters reach their
// controls, OK keeps the default frame wherever Enter means OK, and Enter
// there hands back the open folder; a folder deeper than the system's
// current folder can hold opens and is handed back as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/win32/gui/Peers.h"
#include "tests/forms/Script.h"
#include "tests/win32/Scratch.h"
#include "tests/win32/WindowLookup.h"

namespace {

using namespace wintest;
using platform::kPickerClass;

constexpr platform::TSelectDirOpts kOptions{platform::TSelectDirOpt::sdAllowCreate,
                                            platform::TSelectDirOpt::sdPerformCreate,
                                            platform::TSelectDirOpt::sdPrompt};

// Presses key, with Alt held when alt is set.
void PressKey(WORD key, bool alt) {
  // One SendInput call sends all records, so no other input slips in between Alt and the letter.
  // Alt+V makes four: Alt down, V down, V up, Alt up.
  std::vector<INPUT> inputs;
  auto add = [&](WORD code, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (alt) add(VK_MENU, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (alt) add(VK_MENU, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

HWND Picker() {
  return TopWindow(kPickerClass);
}
HWND Control(const wchar_t* className) {
  return Children(Picker(), className).at(0);
}
// The button type is a number in the low bits of the style, so it is masked and compared whole.
// Testing the bit of BS_DEFPUSHBUTTON (1) would also match BS_AUTOCHECKBOX (3).
bool Framed(const wchar_t* caption) {
  return (GetWindowLongW(ChildWithText(Picker(), L"Button", caption), GWL_STYLE) & BS_TYPEMASK) ==
         BS_DEFPUSHBUTTON;
}

// What one look found, taken while the picker is open and checked after SelectDirectory returns,
// when its controls can no longer be asked.
struct Seen {
  bool focused;  // the key's control took the focus
  bool okFramed, helpFramed;
};

class PickerKeysTest : public testing::Test {
 protected:
  PickerKeysTest() : folder_("PickerKeys") {}
  void SetUp() override {
    // The first test passes an empty folder to SelectDirectory and expects this one back, so it
    // must be current before the picker opens.
    SetCurrentDirectoryW(folder_.Path().c_str());
    saved_ = platform::Application;
    platform::Application = &app_;
    app_.Initialize();
  }
  void TearDown() override {
    // Windows does not remove a folder that is the process's current directory, so the test steps
    // out before folder_ is destroyed.
    SetCurrentDirectoryW(folder_.Path().parent_path().c_str());
    platform::Application = saved_;
  }

  ScratchFolder folder_;
  platform::TApplication app_;
  platform::TApplication* saved_ = nullptr;
};

TEST_F(PickerKeysTest, LabelLettersReachTheirControlsAndEnterConfirmsWithOk) {
  struct Key {
    wchar_t letter;
    const wchar_t* focusClass;  // the control that takes the focus, or nullptr
  };
  // V follows each other letter, so N and H are pressed from the drive list and Enter ends up
  // there too. H names no control, so only the button frames are checked for it.
  const std::vector<Key> keys = {
      {L'V', L"ComboBox"}, {L'N', L"Edit"}, {L'V', L"ComboBox"}, {L'H', nullptr}, {L'V', L"ComboBox"}};
  std::vector<Seen> seen;
  forms_test::Script script;
  // SendInput goes to the window in front, so no key is pressed before the picker is there.
  script.Step(
      "picker in front", [] { return Picker() && GetForegroundWindow() == Picker(); }, [] {});
  for (const Key& key : keys) {
    script.Step(
        "press", [] { return true; }, [key] { PressKey(static_cast<WORD>(key.letter), true); });
    // A few ticks for the keys to arrive, then a look.
    script.Step(
        "look", [ticks = 0]() mutable { return ++ticks > 5; },
        [key, &seen] {
          // GetFocus sees only windows of the calling thread, so the look has to run on the
          // picker's thread.
          const bool focused = !key.focusClass || GetFocus() == Control(key.focusClass);
          seen.push_back({focused, Framed(L"OK"), Framed(L"ヘルプ(&H)")});
        });
  }
  script.Step(
      "enter", [] { return true; }, [] { PressKey(VK_RETURN, false); });
  // SelectDirectory returns only after the dialog closes, so the script must be started first.
  script.Start();
  std::string chosen;
  const bool confirmed = platform::SelectDirectory(chosen, kOptions, 1000);
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(seen.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(static_cast<char>(keys[i].letter));
    EXPECT_TRUE(seen[i].focused);
    EXPECT_TRUE(seen[i].okFramed);
    EXPECT_FALSE(seen[i].helpFramed);
  }
  EXPECT_TRUE(confirmed) << "Enter in the drive list is OK";
  EXPECT_EQ(chosen, ScratchFolder::Text(folder_.Path()));
}

TEST_F(PickerKeysTest, FolderPastThePlainPathLimitOpensListsItsSubfoldersAndIsChosen) {
  // Each level adds 39 characters, separator included, so a path of at least 340 leaves its parent
  // at least 301, above the 300 asserted below.
  const std::filesystem::path inner = ScratchFolder::MakeDeepFolder(folder_.Path(), 340);
  const std::filesystem::path start = inner.parent_path();
  ASSERT_GT(start.wstring().size(), 300u);
  std::vector<std::wstring> listed;
  forms_test::Script script;
  script.Step(
      "picker in front", [] { return Picker() && GetForegroundWindow() == Picker(); },
      [&listed] {
        HWND list = Control(L"ListBox");
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
          // LB_GETTEXTLEN leaves out the NUL that LB_GETTEXT also writes; it lands on the string's
          // own terminator.
          std::wstring line(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
          SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
          listed.push_back(line.substr(line.find_first_not_of(L' ')));
        }
        // Posted, not sent, so this step ends before the click closes the picker.
        PostMessageW(ChildWithText(Picker(), L"Button", L"OK"), BM_CLICK, 0, 0);
      });
  script.Start();
  std::string chosen = ScratchFolder::Text(start);
  const bool confirmed = platform::SelectDirectory(chosen, kOptions, 1000);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(chosen, ScratchFolder::Text(start));
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back(), inner.filename().wstring()) << "the subfolder is listed last";
  EXPECT_NE(std::find(listed.begin(), listed.end(), start.filename().wstring()), listed.end());
}

}  // namespace
