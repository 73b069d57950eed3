// One SearchDir call: the depth-first walk from its folder, with explicit
// frames instead of recursion and one status text that frames extend and
// cut, over the listings of a ListingSource.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "location/ListingSource.h"
#include "location/MarkerSearch.h"

namespace location {

class FolderWalk {
 public:
  FolderWalk(MarkerSearch& search, const std::string& folder, ListingSource& source);
  void Run();

 private:
  struct Frame {
    platform::FolderListing listing;
    std::size_t next;  // the entry to look at next
    std::size_t end;   // where the folder's text ends in status_
  };

  void Enter(std::string_view name);
  void Found();
  void Leave();
  void CutStatus(std::size_t end);
  void Show();
  std::string_view Folder(std::size_t end) const;
  std::string_view Folder() const { return Folder(status_.size()); }

  MarkerSearch& search_;
  ListingSource& source_;
  std::string status_;  // the status text of the folder the walk is in
  std::vector<Frame> frames_;
  bool shown_ = true;    // whether the last folder entered was shown
  std::string unshown_;  // its status text, once the walk has moved on
};

}  // namespace location
