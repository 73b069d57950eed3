// The scratch state of a forms test on Linux: a temporary folder holding the
// configuration folder (and so the store) that the program is pointed at.
// The single-instance lock is in the user's runtime folder, of which the
// tests' runner gives each test a private one.
#include "tests/support/qt/FormsFixture.h"

#include <stdlib.h>

#include <fstream>

namespace forms_test {

namespace fs = std::filesystem;

namespace {

class LinuxScratch final : public Scratch {
 public:
  LinuxScratch() {
    std::string pattern = (fs::temp_directory_path() / "ui-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    folder_ = pattern;
    fs::create_directories(folder_ / "config");
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  }
  ~LinuxScratch() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const fs::path& Folder() const override { return folder_; }
  void WriteUnreadableRecord() override {
    std::ofstream(folder_ / "config" / "Morvane.ini") << "[LVNRA]\nGameDir=dword:00000001\n";
  }

 private:
  fs::path folder_;
};

}  // namespace

std::unique_ptr<Scratch> MakeScratch(const std::string&) {
  return std::make_unique<LinuxScratch>();
}

std::string ProgramPath() {
  return fs::read_symlink("/proc/self/exe").string();
}

}  // namespace forms_test
