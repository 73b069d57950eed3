/*
 * Keeps three things in step as the walk moves: the open folder chain, the read-ahead's nodes, and
 * levels_ with one entry per entered folder.
 */
#include "location/ReadAheadListing.h"

#include <utility>

namespace location {

ReadAheadListing::ReadAheadListing(EntryRule rule, int workers) : readAhead_(std::move(rule), workers) {}

bool ReadAheadListing::Enter(const FolderPlace& place, platform::FolderListing& listing) {
  // The count rises even if this entry then fails, so the walk's third subfolder is still matched
  // with child 2.
  ReadAhead::Node* node =
      levels_.empty() ? readAhead_.Root() : readAhead_.Child(levels_.back().node, levels_.back().entered++);
  const bool listedAhead = readAhead_.Take(node, listing);
  bool entered = chain_.Open(place.text, place.name);
  if (entered) {
    // A listing read ahead holds only while the folder is unchanged.
    platform::FolderStamp now;
    // The stamp is taken from the folder just opened; a mismatch discards the listing, and a fresh
    // one is read and offered.
    if (listedAhead && chain_.Stamp(now) && now == listing.stamp) {
      ++listedAhead_;
    } else {
      listing = {};
      entered = chain_.Read(listing);
      if (!entered) chain_.Leave(place.outer);
      if (entered && node != nullptr) readAhead_.Offer(node, listing, chain_.Innermost());
    }
  }
  if (!entered) {
    readAhead_.Forget(node);
    return false;
  }
  levels_.push_back({node, 0});
  return true;
}

void ReadAheadListing::Leave(std::string_view outer) {
  // Needs an earlier successful Enter, as levels_ must not be empty.
  ReadAhead::Node* node = levels_.back().node;
  levels_.pop_back();
  chain_.Leave(outer);
  readAhead_.Forget(node);
}

void ReadAheadListing::Stop() {
  readAhead_.Cancel();
}

void ReadAheadListing::Pause(bool paused) {
  readAhead_.Pause(paused);
}

}  // namespace location
