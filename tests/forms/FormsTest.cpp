/*
 * Prepares a test process to run the program's forms, and holds the helpers that the behaviour
 * tests share. SetUp swaps in a scratch current folder and a fresh application object, CreateForms
 * then builds the forms on it, and TearDown puts the old ones back. The box and picker helpers do
 * nothing to the windows themselves: they add steps to a Script, which act later through TheDriver
 * while a modal loop runs. Whatever those steps refer to must therefore outlive the script's run.
 */
#include "tests/forms/FormsTest.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Resources.h"
#include "platform/Streams.h"
#include "tests/support/TestContainers.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace forms_test {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  // u8string gives UTF-8 on every platform, but as char8_t, so the bytes are copied one by one
  // into a plain string.
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path PathOf(std::string_view text) {
  // A path built from char8_t is read as UTF-8; one built from char would use the platform's
  // narrow encoding and could garble Japanese names.
  return std::u8string(text.begin(), text.end());
}

std::string RootText(const fs::path& folder) {
  return Text(folder) + kSeparator;
}

void MakeMarkedFolder(const fs::path& folder, const std::string& markerName) {
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the marker is complete on disk
  // when the function returns.
  std::ofstream(folder / markerName) << "marker";
}

std::vector<unsigned char> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Stream buffer iterators skip no whitespace, so every byte is kept. A file that cannot be
  // opened reads as empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> PayloadProgram() {
  platform::ResourceBytes container;
  if (!platform::FindModuleResource("EXE", platform::RT_RCDATA, container)) {
    // ASSERT macros need a void function, so the failure is recorded here and an empty result
    // returned.
    ADD_FAILURE() << "the test program holds no container";
    return {};
  }
  const auto program = payload::testing::ReferenceDecode({container.data, container.size});
  if (!program) {
    ADD_FAILURE() << "the embedded container does not decode";
    return {};
  }
  return {program->begin(), program->end()};
}

// box is captured by reference and is filled only when the steps run, so the caller must keep it
// alive until then; answer is copied.
void ReadAndAnswerBox(Script& script, BoxAnswered& box, const std::string& answer) {
  Driver& driver = TheDriver();
  script.Step(
      "box up", [&driver] { return driver.TakingInput(Window::Box); },
      [&driver, &box] {
        box.seen = driver.ReadBox();
        driver.Press(Key::Escape);
      });
  // A box that Escape closed may have been the last window of the run.
  script.StepIfReached(
      "Escape handled", [] { return true; },
      [&driver, &box, answer] {
        box.keptByEscape = driver.TakingInput(Window::Box);
        if (box.keptByEscape) driver.Press(Window::Box, answer);
      });
}

void ExpectProgramMessage(const BoxAnswered& box, const std::string& text, const std::string& button) {
  EXPECT_EQ(box.seen.title, "情報");
  EXPECT_EQ(box.seen.text, text);
  EXPECT_EQ(box.seen.icon, BoxIcon::Information);
  EXPECT_EQ(box.seen.captions, std::vector<std::string>{button});
  EXPECT_FALSE(box.seen.anyDefault);
  if (button == "OK")
    EXPECT_FALSE(box.keptByEscape) << "Escape left a box up whose one button is OK";
  else
    EXPECT_TRUE(box.keptByEscape) << "Escape pressed " << button;
}

void ChooseInPicker(Script& script, const std::string& folder) {
  Driver& driver = TheDriver();
  script.Step(
      "dialog up", [&driver] { return driver.TakingInput(Window::Dialog); },
      [&driver] { driver.Press(Window::Dialog, "手動設定"); });
  script.Step(
      "picker up", [&driver] { return driver.TakingInput(Window::Picker); },
      [&driver, folder] {
        driver.TypeInPicker(folder);
        driver.Press(Window::Picker, "OK");
      });
}

void FormsTest::SetUp() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A slash would split the scratch name into two folders: "Name/2" becomes "Name-2".
  std::replace(name.begin(), name.end(), '/', '-');  // a parameterised test's number
  scratch_ = MakeScratch(name);
  temp_ = scratch_->Folder();
  savedFolder_ = fs::current_path();
  fs::current_path(temp_);
  savedApplication_ = platform::Application;
  platform::Application = &app_;
  // InstallDir is shared by the whole process, so a value from an earlier test would otherwise
  // carry over.
  InstallDir.clear();
}

void FormsTest::CreateForms(std::vector<std::string> roots) {
  app_.Initialize();
  app_.CreateForm(Form1);
  app_.CreateForm(Form3);
  // Form3 exists only after the line above. The roots are copied into the function, which is
  // called after this method has returned.
  Form3->DriveRoots = [roots] { return roots; };
}

void FormsTest::TearDown() {
  platform::Application = savedApplication_;
  // The process leaves the scratch folder before scratch_ is released, since some systems refuse
  // to delete a current folder.
  fs::current_path(savedFolder_);
  scratch_.reset();
}

}  // namespace forms_test
