#include "location/FolderWalk.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "location/WalkRules.h"

namespace location {

namespace {

constexpr std::size_t kPrefixLength = sizeof(kSearchStatusPrefix) - 1;

}  // namespace

FolderWalk::FolderWalk(MarkerSearch& search, const std::string& folder)
    : search_(search), status_(kSearchStatusPrefix + folder), readAhead_(folder, search.readAheadWorkers_) {}

std::string_view FolderWalk::Folder(std::size_t end) const {
  return std::string_view(status_).substr(kPrefixLength, end - kPrefixLength);
}

void FolderWalk::Run() {
  Enter(readAhead_.Root(), {});
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.next == frame.listing.entries.size()) {
      Leave();
      continue;
    }
    const platform::FolderListing::Entry& entry = frame.listing.entries[frame.next++];
    const std::string_view name = frame.listing.Name(entry);
    if (IsFolder(entry.attr)) {
      // Subfolders are entered even after a stop: the call returns at once,
      // while this listing runs on and still compares its files.
      if (IsEnteredFolder(entry.attr)) Enter(readAhead_.Child(frame.node, frame.entered++), name);
    } else if (IsMarker(name)) {
      search_.StopSearch = true;
      search_.FoundDir = Folder(frame.end);
      readAhead_.Cancel();
      Leave();
    }
  }
  if (!shown_) search_.hooks_.ShowStatus(unshown_.empty() ? status_ : unshown_);
}

// Enters the folder name of the innermost one (the walk's folder for the
// first frame): the steps of a SearchDir call up to its listing. False when
// the walk does not go into it.
bool FolderWalk::Enter(ReadAhead::Node* node, std::string_view name) {
  if (search_.StopSearch) {
    readAhead_.Cancel();
    return false;
  }
  const std::size_t outer = status_.size();
  if (!frames_.empty()) {
    status_ += platform::PathDelim;
    status_ += name;
  }
  Show();

  platform::FolderListing listing;
  const bool listedAhead = readAhead_.Take(node, listing);
  bool entered = chain_.Open(Folder(), name);
  if (entered) {
    // A listing read ahead holds only while the folder is unchanged.
    platform::FolderStamp now;
    if (listedAhead && chain_.Stamp(now) && now == listing.stamp) {
      ++search_.listedAhead_;
    } else {
      listing = {};
      entered = chain_.Read(listing);
      if (entered) readAhead_.Offer(node, listing);
      if (!entered) chain_.Leave(Folder(outer));
    }
  }
  if (!entered) {
    readAhead_.Left(node);
    CutStatus(outer);
    return false;
  }
  frames_.push_back({std::move(listing), 0, 0, status_.size(), node});
  return true;
}

void FolderWalk::Leave() {
  ReadAhead::Node* node = frames_.back().node;
  frames_.pop_back();
  if (frames_.empty()) return readAhead_.Left(node);
  CutStatus(frames_.back().end);
  chain_.Leave(Folder());
  readAhead_.Left(node);
}

void FolderWalk::CutStatus(std::size_t end) {
  if (!shown_ && unshown_.empty()) unshown_ = status_;
  status_.resize(end);
}

void FolderWalk::Show() {
  const SearchHooks& hooks = search_.hooks_;
  if (hooks.Pacing.count() == 0) {
    hooks.ShowStatus(status_);
    hooks.ProcessMessages();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  shown_ = !search_.nextShown_ || start >= *search_.nextShown_;
  if (!shown_) {
    unshown_.clear();
    return;
  }
  // Where every window call is a round trip to a server, the workers'
  // requests would queue before the window's.
  readAhead_.Pause(true);
  hooks.ShowStatus(status_);
  hooks.ProcessMessages();
  readAhead_.Pause(false);
  const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
  const std::chrono::nanoseconds pause = std::min<std::chrono::nanoseconds>(took * 9, kLongestShowPause);
  search_.nextShown_ = start + std::max(hooks.Pacing, pause);
}

}  // namespace location
