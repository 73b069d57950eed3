#include "tests/ui/FormsFixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "payload/DecodePayload.h"
#include "platform/Streams.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace ui_test {

namespace fs = std::filesystem;

std::string RootText(const fs::path& folder) { return folder.string() + "/"; }

void MakeMarkedFolder(const fs::path& folder, const std::string& markerName) {
  fs::create_directories(folder);
  std::ofstream(folder / markerName) << "marker";
}

std::vector<unsigned char> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> PayloadProgram() {
  const std::vector<unsigned char> container = ReadBytes(UPDATER_TEST_CONTAINER);
  platform::TMemoryStream source;
  source.WriteBuffer(container.data(), container.size());
  source.Seek(0, platform::TSeekOrigin::soBeginning);
  platform::TMemoryStream program;
  payload::DecodePayload(source, program);
  return {program.Memory(), program.Memory() + program.Size()};
}

void FormsTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "ui-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  temp_ = pattern;
  fs::create_directories(temp_ / "config");
  fs::create_directories(temp_ / "run");
  fs::permissions(temp_ / "run", fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (temp_ / "run").c_str(), 1);
  savedFolder_ = fs::current_path();
  savedApplication_ = platform::Application;
  platform::Application = &app_;
  InstallDir.clear();
}

void FormsTest::CreateForms(std::vector<std::string> roots) {
  app_.Initialize();
  app_.CreateForm(Form1);
  app_.CreateForm(Form3);
  Form3->DriveRoots = [roots] { return roots; };
}

void FormsTest::TearDown() {
  platform::Application = savedApplication_;
  fs::current_path(savedFolder_);
  std::error_code ignored;
  fs::remove_all(temp_, ignored);
}

}  // namespace ui_test
