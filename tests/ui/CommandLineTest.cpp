// SETUP started from a terminal: --help and --version answer there without
// a display, and without a display the program says so in one line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/qt/FormsFixture.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

class CommandLineTest : public FormsTest {
 protected:
  // Runs the program with arguments and no display but the one given in
  // the environment entries, and waits for its end.
  Ran Run(std::vector<std::string> arguments, std::vector<std::string> env = {}) {
    const fs::path out = temp_ / "out", err = temp_ / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + (temp_ / "runtime").string(),
                           "XDG_CONFIG_HOME=" + (temp_ / "config").string(), "HOME=" + temp_.string(),
                           "PATH=/usr/bin:/bin"});
    fs::create_directories(temp_ / "runtime");
    fs::permissions(temp_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    char program[] = SETUP_PROGRAM;
    std::vector<char*> argv = {program}, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    Ran ran;
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
      ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.out = ReadText(out);
    ran.err = ReadText(err);
    return ran;
  }
  static std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    const Ran ran = Run(c.arguments);
    EXPECT_EQ(ran.status, 0);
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
    const Ran ran = Run({"--unknown"}, env);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "SETUP: no display found\n");
    EXPECT_EQ(ran.out, "");
  }
}

}  // namespace
}  // namespace ui_test
