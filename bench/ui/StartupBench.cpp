// Start to first painted main window, and peak memory, of the program's
// start-up beside a minimal Qt Widgets program, alternating runs of both on
// the offscreen platform. Targets: at most 1.3 times the peer's time and at
// most 8 MB more peak memory. Exits 1 when a target is missed.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"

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

// The program prints when it painted its first window.
Run Start(const char* program) {
  const long long started = Now();
  const test_support::ProgramOutcome outcome = test_support::RunProgram(test_support::Program(program));
  long long painted = 0;
  std::istringstream(outcome.out) >> painted;
  if (outcome.exitCode != 0 || painted == 0) {
    std::fprintf(stderr, "%s did not reach its first paint: %s\n", program, outcome.err.c_str());
    std::exit(2);
  }
  return {(painted - started) / 1e6, outcome.peakKilobytes};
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
  Start(BENCH_SETUP_START);  // warm the file cache for both
  Start(BENCH_QT_START);
  for (int i = 0; i < kRuns; ++i) {
    const Run setup = Start(BENCH_SETUP_START);
    const Run peer = Start(BENCH_QT_START);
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
