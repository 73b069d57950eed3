// Start to first painted main window, and peak memory, of the program's
// start-up beside a minimal Qt Widgets program, alternating runs of both on
// the offscreen platform. Targets: at most 1.3 times the peer's time and at
// most 8 MB more peak memory. Exits 1 when a target is missed.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
  double milliseconds;
  long peakKilobytes;
};

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

Run Start(const char* program, const std::string& scratch) {
  const std::string output = scratch + "/painted-at";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const long long started = Now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
    std::perror(program);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  long long painted = 0;
  std::ifstream(output) >> painted;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || painted == 0) {
    std::fprintf(stderr, "%s did not reach its first paint\n", program);
    std::exit(2);
  }
  return {(painted - started) / 1e6, usage.ru_maxrss};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string scratch = (fs::temp_directory_path() / "ui-startup-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 2;
  fs::create_directories(scratch + "/config");
  fs::create_directories(scratch + "/runtime");
  fs::permissions(scratch + "/runtime", fs::perms::owner_all);
  std::ofstream(scratch + "/config/Morvane.ini") << "[LVNRA]\nGameDir=" << scratch << "/\n";
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  constexpr int kRuns = 15;
  std::vector<double> setupTimes, peerTimes;
  long setupPeak = 0, peerPeak = 0;
  Start(BENCH_SETUP_START, scratch);  // warm the file cache for both
  Start(BENCH_QT_START, scratch);
  for (int i = 0; i < kRuns; ++i) {
    const Run setup = Start(BENCH_SETUP_START, scratch);
    const Run peer = Start(BENCH_QT_START, scratch);
    setupTimes.push_back(setup.milliseconds);
    peerTimes.push_back(peer.milliseconds);
    setupPeak = std::max(setupPeak, setup.peakKilobytes);
    peerPeak = std::max(peerPeak, peer.peakKilobytes);
  }
  fs::remove_all(scratch);

  const double setupTime = Median(setupTimes), peerTime = Median(peerTimes);
  const double ratio = setupTime / peerTime;
  const double extraMegabytes = (setupPeak - peerPeak) / 1024.0;
  std::printf(
      "start to first painted window, median of %d: program %.1f ms, minimal Qt program %.1f ms, ratio %.2f "
      "(target <= 1.30)\n",
      kRuns, setupTime, peerTime, ratio);
  std::printf(
      "peak memory: program %.1f MB, minimal Qt program %.1f MB, difference %+.1f MB (target <= +8 MB)\n",
      setupPeak / 1024.0, peerPeak / 1024.0, extraMegabytes);
  return ratio <= 1.3 && extraMegabytes <= 8 ? 0 : 1;
}
