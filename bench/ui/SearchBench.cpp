// The automatic search of the install-folder dialog over a large real tree
// (default /usr), with the dialog up on the offscreen platform, beside
// `find -xdev` over the same tree, alternating runs of both. The tree must
// not hold the marker, so that each search walks all of it and ends with the
// not-found message. Target: at most 1.5 times find's time; exits 1 when
// missed.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

extern char** environ;

namespace {

double FindMilliseconds(const std::string& root) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char find[] = "/usr/bin/find";
  char xdev[] = "-xdev";
  std::string tree = root;
  char* argv[] = {find, tree.data(), xdev, nullptr};
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  if (posix_spawn(&pid, find, &actions, nullptr, argv, environ) != 0) std::exit(2);
  posix_spawn_file_actions_destroy(&actions);
  waitpid(pid, nullptr, 0);
  return timer.nsecsElapsed() / 1e6;
}

// One showing of the dialog: "自動検索" pressed once it is up, timed until
// the not-found message, which is then answered and the dialog closed.
double SearchMilliseconds() {
  QElapsedTimer timer;
  double elapsed = -1;
  QTimer::singleShot(0, [&] {
    timer.start();
    Form3->Button1->Click();
    Form3->Close();
  });
  QTimer answer;
  answer.setInterval(1);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && elapsed < 0) {
      elapsed = timer.nsecsElapsed() / 1e6;
      box->buttons().front()->click();
    }
  });
  answer.start();
  Form3->ShowModal();
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string root = argc > 1 ? argv[1] : "/usr";
  std::string scratch = (fs::temp_directory_path() / "ui-search-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 2;
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::ofstream(scratch + "/Morvane.ini") << "[LVNRA]\nGameDir=" << scratch << "/\n";

  platform::Application->Initialize();
  platform::Application->CreateForm(Form1);
  platform::Application->CreateForm(Form3);
  Form3->DriveRoots = [root] { return std::vector<std::string>{root + "/"}; };

  constexpr int kRuns = 5;
  FindMilliseconds(root);  // warm the cache for both
  std::vector<double> searches, finds;
  for (int i = 0; i < kRuns; ++i) {
    searches.push_back(SearchMilliseconds());
    finds.push_back(FindMilliseconds(root));
    if (searches.back() < 0) {
      std::fprintf(stderr, "the search found a marker in %s: give a tree without one\n", root.c_str());
      return 2;
    }
  }
  fs::remove_all(scratch);
  const double search = Median(searches), find = Median(finds);
  std::printf("search of %s with the dialog up, median of %d: %.0f ms; find -xdev: %.0f ms; ratio %.2f (target <= 1.50)\n",
              root.c_str(), kRuns, search, find, search / find);
  return search / find <= 1.5 ? 0 : 1;
}
