// Where the walk gets a folder's listing: ListFolders lists each folder as
// the walk enters it; ReadAheadListing (ReadAheadListing.h) gives the
// listings its workers read ahead, or lists the folder itself. Both open the
// folders one from another in a platform::FolderChain.
#pragma once

#include <cstddef>
#include <string_view>

#include "location/WalkRules.h"
#include "platform/Files.h"

namespace location {

// The walk enters no link, so what a link leads to matters only where it
// could be the marker file: a link of any other name is never looked
// through, and one into a mount that never answers cannot hold the walk up.
inline constexpr platform::LinkNames kLinksTheWalkLooksThrough = IsMarker;

// A folder the walk enters: its whole text, its name in the folder around
// it ("" for the walk's root) and that folder's text.
struct FolderPlace {
  std::string_view text;
  std::string_view name;
  std::string_view outer;
};

class ListingSource {
 public:
  virtual ~ListingSource() = default;

  // Enters the folder at place, in the innermost one entered (the walk's
  // root when none is), and gives its listing; false, with nothing entered,
  // when it cannot be listed. The walk enters the folders of a listing in
  // its order, as the rule it walks by says.
  virtual bool Enter(const FolderPlace& place, platform::FolderListing& listing) = 0;
  // Leaves the innermost folder for the one around it, whose text is outer.
  virtual void Leave(std::string_view outer) = 0;
  // The walk enters no further folder.
  virtual void Stop() {}
  // While paused the source leaves the system to the walk's own calls.
  virtual void Pause(bool) {}
  // How many of the listings given were read ahead.
  virtual std::size_t ListedAhead() const { return 0; }
};

class ListFolders : public ListingSource {
 public:
  bool Enter(const FolderPlace& place, platform::FolderListing& listing) override;
  void Leave(std::string_view outer) override;

 private:
  platform::FolderChain chain_{kLinksTheWalkLooksThrough};
};

}  // namespace location
