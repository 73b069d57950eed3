/*
 * Lists each folder only when the walk enters it, through one folder chain.
 */
#include "location/ListingSource.h"

namespace location {

bool ListFolders::Enter(const FolderPlace& place, platform::FolderListing& listing) {
  if (!chain_.Open(place.text, place.name)) return false;
  if (chain_.Read(listing)) return true;
  // Undoes the Open above, so the chain is back at outer.
  chain_.Leave(place.outer);
  return false;
}

void ListFolders::Leave(std::string_view outer) {
  chain_.Leave(outer);
}

}  // namespace location
