// Links into a file system that never answers: the walk enters no link, and
// looks at what a link leads to only where the link is named like the
// marker file, so links of other names into a dead mount never hold it up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "location/MarkerSearch.h"
#include "tests/robustness/Support.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RecordedSearch.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;

// A tree whose folder "dead" holds the mount that never answers and whose
// folder "a" holds links into it, searched before a root with the marker.
TEST(LinkIntoDeadMount, LinksOfOtherNamesDoNotHoldUpTheWalk) {
  TempFolder tree{"robust-links"};
  TempFolder elsewhere{"robust-next-root"};
  test_support::WriteFile(elsewhere / location::kMarkerFileName, "");
  for (const char* name : {"a", "a/inner", "dead", "z"})
    ASSERT_EQ(mkdir((tree / name).c_str(), 0755), 0) << name;
  // To the mount itself, to a name in it, and one named like the marker but
  // for one letter, in one folder and the next.
  ASSERT_EQ(symlink((tree / "dead").c_str(), (tree / "a/to-mount").c_str()), 0);
  ASSERT_EQ(symlink("../dead/program.exe", (tree / "a/to-file").c_str()), 0);
  ASSERT_EQ(symlink("../../dead/QX_DATA.QXA", (tree / "a/inner/QX_DATA.QXB").c_str()), 0);

  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
    if (!robustness::OwnMountNamespace()) return "skip: no mount namespace";
    const std::string skip = robustness::MountNeverAnswering(tree / "dead");
    if (!skip.empty()) return skip;
    alarm(60);  // a walk that waits on the mount is ended here
    std::ostringstream report;
    for (int workers : {0, 8}) {
      test_support::RecordedSearch walk(workers);
      walk.search.ScanDrives({tree.Path(), elsewhere.Path()});
      report << workers << " workers: found=" << (walk.search.FoundDir == elsewhere.Path())
             << " inner=" << walk.Entered(tree / "a/inner") << " z=" << walk.Entered(tree / "z") << "\n";
    }
    return report.str();
  });
  if (child.report.starts_with("skip:")) GTEST_SKIP() << child.report;
  ASSERT_EQ(child.signal, 0) << "the walk waited on a link into the mount that never answers";
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report,
            "0 workers: found=1 inner=1 z=1\n"
            "8 workers: found=1 inner=1 z=1\n");
}

}  // namespace
