// A run of the program's two forms in this test process: a fresh store in a
// temporary configuration folder, a fresh application object with Form1 and
// Form3 created as the entry creates them, and folders to search or choose.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace ui_test {

// The mount-point form of a root: the folder with one trailing separator.
std::string RootText(const std::filesystem::path& folder);
// Creates folder (and its parents) holding a marker file of that name.
void MakeMarkedFolder(const std::filesystem::path& folder, const std::string& markerName = "QX_DATA.QXA");
std::vector<unsigned char> ReadBytes(const std::filesystem::path& file);
// The program file that the embedded container decodes to.
std::vector<unsigned char> PayloadProgram();

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Initialises the application and creates Form1, then Form3, whose drive
  // scan walks the given roots.
  void CreateForms(std::vector<std::string> roots = {});

  std::filesystem::path temp_;
  platform::TApplication app_;

 private:
  platform::TApplication* savedApplication_ = nullptr;
  std::filesystem::path savedFolder_;
};

}  // namespace ui_test
