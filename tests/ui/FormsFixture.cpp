// The scratch state of a forms test on Linux: a temporary folder holding the
// configuration folder (and so the store) and the runtime folder (and so the
// single-instance lock) that the program is pointed at.
#include "tests/ui/FormsFixture.h"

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
    fs::create_directories(folder_ / "run");
    fs::permissions(folder_ / "run", fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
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
