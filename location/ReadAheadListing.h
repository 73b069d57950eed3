// The listing source of a walk whose listings are read ahead: it follows
// the walk through the read-ahead's nodes, gives a listing read ahead when
// the folder is unchanged since (its stamp), lists the folder itself
// otherwise, and offers that listing for its subfolders to be read ahead.
#pragma once

#include <vector>

#include "location/ListingSource.h"
#include "location/ReadAhead.h"

namespace location {

class ReadAheadListing : public ListingSource {
 public:
  ReadAheadListing(EntryRule rule, int workers);

  bool Enter(const FolderPlace& place, platform::FolderListing& listing) override;
  void Leave(std::string_view outer) override;
  void Stop() override;
  void Pause(bool paused) override;
  std::size_t ListedAhead() const override { return listedAhead_; }

 private:
  struct Level {
    ReadAhead::Node* node;
    std::size_t entered;  // subfolders entered so far
  };

  platform::FolderChain chain_{kLinksTheWalkLooksThrough};
  ReadAhead readAhead_;
  std::vector<Level> levels_;
  std::size_t listedAhead_ = 0;
};

}  // namespace location
