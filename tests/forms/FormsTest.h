// A run of the program's two forms in this test process: a fresh store, a
// fresh temporary folder that is the current folder, a fresh application
// object with Form1 and Form3 created as the entry creates them, and folders
// to search or choose.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Application.h"
#include "tests/forms/Scratch.h"
#include "tests/forms/Script.h"

namespace forms_test {

// A path as the layer's text, and back.
std::string Text(const std::filesystem::path& path);
std::filesystem::path PathOf(std::string_view text);
// The form of a drive root: the folder with one trailing separator.
std::string RootText(const std::filesystem::path& folder);
// What the layer puts between a folder and a name in it.
inline constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
// Creates folder (and its parents) holding a marker file of that name.
void MakeMarkedFolder(const std::filesystem::path& folder, const std::string& markerName = "QX_DATA.QXA");
std::vector<unsigned char> ReadBytes(const std::filesystem::path& file);
// The program file that the embedded container decodes to.
std::vector<unsigned char> PayloadProgram();

// What a message box showed, and whether a press of Escape left it up.
struct BoxAnswered {
  BoxSeen seen;
  bool keptByEscape = false;
};
// Steps that wait for a message box, read it, press Escape on it and then,
// if Escape left it up, press the button captioned answer. A box that stays
// up keeps its loop running, which runs the second step; a box that Escape
// closed may leave no loop to run it, and needs none.
void ReadAndAnswerBox(Script& script, BoxAnswered& box, const std::string& answer);

// Checks that box was one of the program's own messages as MessageDlg shows
// them: titled "情報" with the information icon, text and the one button
// captioned button, marked not default; Escape answered it if that button
// is OK and left it up otherwise.
void ExpectProgramMessage(const BoxAnswered& box, const std::string& text, const std::string& button);

// Presses "手動設定" once the install-folder dialog takes input and chooses
// folder by typing it into the picker.
void ChooseInPicker(Script& script, const std::string& folder);

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Initialises the application and creates Form1, then Form3, whose drive
  // scan walks the given roots.
  void CreateForms(std::vector<std::string> roots = {});

  Driver& driver_ = TheDriver();
  std::unique_ptr<Scratch> scratch_;
  std::filesystem::path temp_;
  platform::TApplication app_;

 private:
  platform::TApplication* savedApplication_ = nullptr;
  std::filesystem::path savedFolder_;
};

}  // namespace forms_test
