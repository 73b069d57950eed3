// The update killed with SIGKILL at random points, 200 times: the game's
// file is always the old one or the new one, whole; whatever a killed run
// leaves beside it never takes the game file's name and is gone after the
// next update that runs to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>

#include "payload/ExtractPayload.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "tests/robustness/FileExpectations.h"
#include "tests/robustness/Support.h"
#include "tests/support/Files.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using robustness::ContentsOrMissing;
using robustness::ListFolder;

const std::string kOldProgram = std::string(1536 * 1024, 'o') + "the old program";
constexpr int kKills = 200;
constexpr int kCompleteEvery = 20;  // an update left to finish, every so many kills

test_support::StartedProgram StartUpdate(const std::string& target) {
  return test_support::StartedProgram(test_support::Program(ROBUST_UPDATE_VICTIM, {target}));
}

std::vector<std::string> Strays(const std::string& folder) {
  std::vector<std::string> names = ListFolder(folder);
  std::erase(names, std::string(payload::kTargetFileName));
  return names;
}

TEST(KilledUpdate, TargetIsAlwaysOldOrNewAndStraysAreCleared) {
  test_support::TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  const std::string newProgram = ContentsOrMissing(ROBUST_PAYLOAD_FILE);

  // How long an update takes here, so that kills fall all over it.
  std::vector<Clock::duration> runs;
  for (int i = 0; i < 3; ++i) {
    test_support::WriteFile(target, kOldProgram);
    const auto start = Clock::now();
    const test_support::ProgramOutcome run = StartUpdate(target).Wait();
    runs.push_back(Clock::now() - start);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(robustness::HoldsBytes(target, newProgram));
  }
  // Half as long again as the median run: the flush to disk varies widely.
  std::sort(runs.begin(), runs.end());
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(runs[1]) * 3 / 2;

  std::mt19937 random(20240601);
  std::uniform_int_distribution<long> delay(0, span.count());
  int keptOld = 0, becameNew = 0, finished = 0, straysSeen = 0, straysLeft = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    test_support::WriteFile(target, kOldProgram);
    test_support::StartedProgram update = StartUpdate(target);
    const long micros = delay(random);
    const timespec pause{micros / 1000000, micros % 1000000 * 1000};
    nanosleep(&pause, nullptr);
    update.Signal(SIGKILL);
    if (update.Wait().signal == 0) ++finished;

    const std::string now = ContentsOrMissing(target);
    ASSERT_TRUE(now == kOldProgram || now == newProgram)
        << "kill " << kill << " after " << micros << " us left " << now.size() << " bytes of neither file";
    ++(now == kOldProgram ? keptOld : becameNew);
    for (const std::string& stray : Strays(folder.Path())) {
      ++straysSeen;
      EXPECT_NE(platform::AnsiUpperCase(stray), platform::AnsiUpperCase(payload::kTargetFileName)) << stray;
    }

    if (kill % kCompleteEvery == 0) {
      const test_support::ProgramOutcome complete = StartUpdate(target).Wait();
      ASSERT_EQ(complete.exitCode, 0) << complete.out;
      EXPECT_TRUE(robustness::HoldsBytes(target, newProgram));
      const std::vector<std::string> left = Strays(folder.Path());
      straysLeft += static_cast<int>(left.size());
      EXPECT_TRUE(left.empty()) << "after kill " << kill << ", a complete update left " << left.size()
                                << " files of killed runs beside the target, e.g. " << left.front();
      for (const std::string& stray : left) test_support::RemoveTree(folder / stray);
    }
  }
  std::cout << kKills << " kills within " << span.count() << " us of an update of " << newProgram.size()
            << " bytes: old file kept " << keptOld << ", new file " << becameNew
            << ", runs that finished first " << finished << "; files seen beside the target " << straysSeen
            << ", left after a complete update " << straysLeft << "\n";
  RecordProperty("kept_old", keptOld);
  RecordProperty("became_new", becameNew);
  RecordProperty("strays_left", straysLeft);
}

}  // namespace
