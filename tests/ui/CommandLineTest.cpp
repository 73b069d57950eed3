// SETUP started from a terminal: --help and --version answer there without
// a display, and without a display the program says so in one line.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"
#include "tests/support/qt/FormsFixture.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;

class CommandLineTest : public FormsTest {
 protected:
  // Runs the program with arguments and no display but the one given in
  // the environment entries, and waits for its end.
  test_support::ProgramOutcome Run(const std::vector<std::string>& arguments,
                                   std::vector<std::string> env = {}) {
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + (temp_ / "runtime").string(),
                           "XDG_CONFIG_HOME=" + (temp_ / "config").string(), "HOME=" + temp_.string(),
                           "PATH=/usr/bin:/bin"});
    fs::create_directories(temp_ / "runtime");
    fs::permissions(temp_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    test_support::Program program(SETUP_PROGRAM, arguments);
    program.environment = env;
    return test_support::RunProgram(program);
  }
};

TEST_F(CommandLineTest, HelpAndVersionPrintAndExitZeroWithoutADisplay) {
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  } cases[] = {
      {{"--version"}, "SETUP 1.01\n"},
      {{"--help"}, "Usage: SETUP [OPTION]\n"},
      {{"-x", "--version", "--help"}, "SETUP 1.01\n"},  // the first of them counts
      {{"--help", "--version"}, "Usage: SETUP [OPTION]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const test_support::ProgramOutcome ran = Run(c.arguments);
    EXPECT_EQ(ran.Status(), 0);
    EXPECT_EQ(ran.out.substr(0, c.firstLine.size()), c.firstLine);
    EXPECT_NE(ran.out.find("Luvanela (ルヴァネラ) to version 1.01.\n"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.err, "");
  }
  EXPECT_NE(Run({"--help"}).out.find("  --version  output version information and exit\n"),
            std::string::npos);
}

TEST_F(CommandLineTest, WithoutADisplayOneLineSaysSoAndTheStatusIsOne) {
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, {"DISPLAY=:9876"}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=/nowhere:0"}}) {
    SCOPED_TRACE(env.empty() ? "no DISPLAY" : env.back());
    const test_support::ProgramOutcome ran = Run({"--unknown"}, env);
    EXPECT_EQ(ran.Status(), 1);
    EXPECT_EQ(ran.err, "SETUP: no display found\n");
    EXPECT_EQ(ran.out, "");
  }
}

}  // namespace
}  // namespace ui_test
