#include "location/FolderWalk.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "location/WalkRules.h"

namespace location {

namespace {

constexpr std::size_t kPrefixLength = sizeof(kSearchStatusPrefix) - 1;

}  // namespace

FolderWalk::FolderWalk(MarkerSearch& search, const std::string& folder, ListingSource& source)
    : search_(search), source_(source), status_(kSearchStatusPrefix + folder) {}

std::string_view FolderWalk::Folder(std::size_t end) const {
  return std::string_view(status_).substr(kPrefixLength, end - kPrefixLength);
}

// Each folder: shown, listed, and its entries looked at in turn; a
// subfolder is walked before the next entry, the marker ends the walk.
void FolderWalk::Run() {
  Enter({});
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.next == frame.listing.entries.size()) {
      Leave();
      continue;
    }
    const platform::FolderListing::Entry& entry = frame.listing.entries[frame.next++];
    const std::string_view name = frame.listing.Name(entry);
    switch (MarkerRule(name, entry.attr)) {
      case EntryStep::kEnter:
        // Entered even after a stop: the call returns at once, while this
        // listing runs on and still compares its files.
        Enter(name);
        break;
      case EntryStep::kStop:
        Found();
        break;
      case EntryStep::kPass:
        break;
    }
  }
  if (!shown_) search_.hooks_.ShowStatus(unshown_.empty() ? status_ : unshown_);
}

// Enters the folder name of the innermost one (the walk's folder for the
// first frame): the steps of a SearchDir call up to its listing.
void FolderWalk::Enter(std::string_view name) {
  if (search_.StopSearch) {
    source_.Stop();
    return;
  }
  const std::size_t outer = status_.size();
  if (!frames_.empty()) {
    status_ += platform::PathDelim;
    status_ += name;
  }
  Show();
  platform::FolderListing listing;
  if (!source_.Enter({Folder(), name, Folder(outer)}, listing)) {
    CutStatus(outer);
    return;
  }
  frames_.push_back({std::move(listing), 0, status_.size()});
}

void FolderWalk::Found() {
  search_.StopSearch = true;
  search_.FoundDir = Folder(frames_.back().end);
  source_.Stop();
  Leave();
}

void FolderWalk::Leave() {
  frames_.pop_back();
  if (!frames_.empty()) CutStatus(frames_.back().end);
  source_.Leave(Folder());
}

void FolderWalk::CutStatus(std::size_t end) {
  if (!shown_ && unshown_.empty()) unshown_ = status_;
  status_.resize(end);
}

// The status line and the window's messages, at most as often as the pacing
// lets them be.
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
  // Where every window call is a round trip to a server, the source's own
  // requests would queue before the window's.
  source_.Pause(true);
  hooks.ShowStatus(status_);
  hooks.ProcessMessages();
  source_.Pause(false);
  const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
  const std::chrono::nanoseconds pause = std::min<std::chrono::nanoseconds>(took * 9, kLongestShowPause);
  search_.nextShown_ = start + std::max(hooks.Pacing, pause);
}

}  // namespace location
