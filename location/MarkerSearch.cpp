/*
 * Runs one folder walk per root, with listings either read ahead by worker threads or made on
 * entry. StopSearch and FoundDir outlive each walk: a found folder ends the loop over the roots,
 * while a stop without one lets it run on, each remaining SearchDir returning at once.
 */
#include "location/MarkerSearch.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "location/FolderWalk.h"
#include "location/ReadAheadListing.h"
#include "location/WalkRules.h"
#include "platform/Drives.h"

namespace location {

int DefaultReadAheadWorkers() {
  // Enough requests in flight to keep a disk busy, few enough to share the
  // machine.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 16u));
}

MarkerSearch::MarkerSearch(SearchHooks hooks, int readAheadWorkers)
    : hooks_(std::move(hooks)), readAheadWorkers_(readAheadWorkers) {}

void MarkerSearch::SearchDir(const std::string& folder) {
  if (StopSearch) return;
  if (folder.empty()) return;
  std::unique_ptr<ListingSource> source;
  if (readAheadWorkers_ > 0) {
    source = std::make_unique<ReadAheadListing>(MarkerRule, readAheadWorkers_);
  } else {
    source = std::make_unique<ListFolders>();
  }
  FolderWalk(*this, folder, *source).Run();
  // Each walk has its own source, so the counts are summed here.
  listedAhead_ += source->ListedAhead();
}

void MarkerSearch::ScanDrives(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    SearchDir(root);
    if (!FoundDir.empty()) return;
  }
}

void MarkerSearch::ScanDrives() {
  ScanDrives(platform::FixedDiskRoots());
}

}  // namespace location
