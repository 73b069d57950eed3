// The read-ahead on its own, over real folders, with the workers' opening and
// listing watched (and held up) through the Reading it is given.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "location/ReadAhead.h"
#include "platform/Files.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

using location::EntryStep;
using location::ReadAhead;
using platform::FolderListing;
using platform::OpenFolder;
using test_support::MakeFolders;
using test_support::TempFolder;
using test_support::WriteFile;

constexpr std::chrono::seconds kPatience{30};

// The platform's reading, with each folder the workers list recorded by
// name, a hook run before a folder is opened, and listings of one name held
// up until released.
struct WatchedReading {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> listed;
  std::function<void(const std::string& name)> beforeOpen;
  std::string holdUp;  // a name whose listing waits for release
  bool heldUp = false;
  bool released = false;
  bool heldUpEnded = false;

  static ReadAhead::Reading Of(const std::shared_ptr<WatchedReading>& watched) {
    return {[watched](const OpenFolder& parent, std::string_view name) {
              if (watched->beforeOpen) watched->beforeOpen(std::string(name));
              return parent.Child(name);
            },
            [watched](const OpenFolder& folder, FolderListing& listing) {
              const bool read = folder.Read(listing);
              watched->Listed(listing);
              return read;
            }};
  }

  // Records a listing by what it holds: the test's folders each hold a file
  // naming them.
  void Listed(const FolderListing& listing) {
    std::string name;
    for (const FolderListing::Entry& entry : listing.entries) {
      if (listing.Name(entry).starts_with("is-")) name = listing.Name(entry).substr(3);
    }
    std::unique_lock lock(mutex);
    listed.push_back(name);
    changed.notify_all();
    if (name != holdUp) return;
    heldUp = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    heldUpEnded = true;
    changed.notify_all();
  }

  bool WaitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, condition);
  }
};

// Enters every folder and stops at a file called STOP.
EntryStep TestRule(std::string_view name, int attr) {
  if ((attr & platform::faDirectory) != 0) {
    return (attr & platform::faLinkOrMount) == 0 ? EntryStep::kEnter : EntryStep::kPass;
  }
  return name == "STOP" ? EntryStep::kStop : EntryStep::kPass;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  // A folder at relative, holding a file that names it.
  void Folder(const std::string& relative) {
    MakeFolders(temp_ / relative);
    const std::string name = relative.substr(relative.rfind('/') + 1);
    WriteFile(temp_ / relative + "/is-" + name);
  }

  // The read-ahead of the test's folder, its root offered as the walk offers it.
  std::unique_ptr<ReadAhead> Start(const std::shared_ptr<WatchedReading>& watched, int workers) {
    auto readAhead = std::make_unique<ReadAhead>(TestRule, workers, WatchedReading::Of(watched));
    chain_.Open(temp_.Path(), {});
    FolderListing listing;
    EXPECT_TRUE(chain_.Read(listing));
    readAhead->Offer(readAhead->Root(), listing, chain_.Innermost());
    return readAhead;
  }

  TempFolder temp_;
  platform::FolderChain chain_;
};

// The folders a walk by TestRule enters below folder, in its order, by the
// system's listing order; true once it stops.
bool WalkOrder(const std::string& folder, std::vector<std::string>& order) {
  platform::FolderChain chain;
  FolderListing listing;
  if (!chain.Open(folder, {}) || !chain.Read(listing)) return false;
  for (const FolderListing::Entry& entry : listing.entries) {
    const std::string name(listing.Name(entry));
    switch (TestRule(name, entry.attr)) {
      case EntryStep::kEnter:
        order.push_back(name);
        if (WalkOrder(folder + "/" + name, order)) return true;
        break;
      case EntryStep::kStop:
        return true;
      case EntryStep::kPass:
        break;
    }
  }
  return false;
}

// With one worker the folders are listed in the walk's depth-first order,
// by the rule: the folder holding STOP with the subfolders before it, and
// nothing after it; links to folders are not listed.
TEST_F(ReadAheadTest, ListsInTheWalksOrderByTheRuleUpToWhereItStops) {
  for (const char* folder : {"a", "a/a1", "a/a2", "m", "m/m1", "m/m2", "m/m3", "z", "z/z1"}) Folder(folder);
  WriteFile(temp_ / "m/STOP");
  ASSERT_EQ(::symlink("a", (temp_ / "link").c_str()), 0);
  auto watched = std::make_shared<WatchedReading>();
  std::vector<std::string> expected;
  ASSERT_TRUE(WalkOrder(temp_.Path(), expected));
  ASSERT_FALSE(expected.empty());

  auto readAhead = Start(watched, 1);
  ASSERT_TRUE(watched->WaitFor([&] { return watched->listed.size() >= expected.size(); }));
  readAhead.reset();  // ends the reading: nothing more is listed
  EXPECT_EQ(watched->listed, expected);
}

// The walk takes what was listed; a folder the walk meets first it lists
// itself.
TEST_F(ReadAheadTest, TheWalkTakesEachListingOnce) {
  for (const char* folder : {"a", "a/inner"}) Folder(folder);
  auto watched = std::make_shared<WatchedReading>();
  auto readAhead = Start(watched, 2);
  ASSERT_TRUE(watched->WaitFor([&] { return watched->listed.size() == 2; }));
  ReadAhead::Node* a = readAhead->Child(readAhead->Root(), 0);
  ASSERT_NE(a, nullptr);
  FolderListing listing;
  ASSERT_TRUE(readAhead->Take(a, listing));
  EXPECT_EQ(listing.entries.size(), 2u) << "inner and is-a";
  EXPECT_FALSE(readAhead->Take(a, listing)) << "taken already";
  EXPECT_EQ(readAhead->Child(readAhead->Root(), 1), nullptr) << "the root has one subfolder";
  EXPECT_EQ(readAhead->Taken(), 1u);
}

// Another user swaps a folder for a link while the read-ahead is inside it:
// the folders below are opened from the folder itself, so the reading stays
// where it was and never follows the link.
TEST_F(ReadAheadTest, FoldersAreOpenedFromTheirParentNeverThroughALinkSwappedIn) {
  for (const char* folder : {"a", "a/b", "a/b/c"}) Folder(folder);
  TempFolder elsewhere;
  MakeFolders(elsewhere / "b/c");
  WriteFile(elsewhere / "b/is-elsewhere");
  WriteFile(elsewhere / "b/c/is-elsewhere");
  auto watched = std::make_shared<WatchedReading>();
  watched->beforeOpen = [&](const std::string& name) {
    if (name != "b") return;
    ASSERT_EQ(::rename((temp_ / "a").c_str(), (temp_ / "a-moved").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (temp_ / "a").c_str()), 0);
  };
  auto readAhead = Start(watched, 1);
  ASSERT_TRUE(watched->WaitFor([&] { return watched->listed.size() == 3; }));
  readAhead.reset();
  EXPECT_EQ(watched->listed, (std::vector<std::string>{"a", "b", "c"}));
}

// A worker held up inside the system (a mount that stopped answering) does
// not hold up the end of the walk; it finishes on its own once it can.
TEST_F(ReadAheadTest, TheEndDoesNotWaitForAWorkerHeldUpInTheSystem) {
  Folder("slow");
  auto watched = std::make_shared<WatchedReading>();
  watched->holdUp = "slow";
  auto readAhead = Start(watched, 1);
  ASSERT_TRUE(watched->WaitFor([&] { return watched->heldUp; }));

  auto ended = std::async(std::launch::async, [&] { readAhead.reset(); });
  const bool endedInTime = ended.wait_for(kPatience) == std::future_status::ready;
  {
    std::lock_guard lock(watched->mutex);
    watched->released = true;
    EXPECT_FALSE(watched->heldUpEnded) << "the worker was still held up when the walk ended";
    watched->changed.notify_all();
  }
  EXPECT_TRUE(endedInTime) << "the end of the walk waited for the held-up worker";
  ended.wait();
  EXPECT_TRUE(watched->WaitFor([&] { return watched->heldUpEnded; }));
}

}  // namespace
}  // namespace location_test
