// The search of the fixed disks for the game's marker file: a depth-first
// walk that shows each folder it enters, lets the window process its
// messages there, and can be stopped through StopSearch. Folders reached
// through a link or lying in another mounted file system
// (faDirectory | faSymLink) are not walked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace location {

inline constexpr char kMarkerFileName[] = "QX_DATA.QXA";
inline constexpr char kSearchStatusPrefix[] = "検索中 ";

struct SearchHooks {
  std::function<void(const std::string& status)> ShowStatus;  // shown at once
  std::function<void()> ProcessMessages;
};

class MarkerSearch {
 public:
  explicit MarkerSearch(SearchHooks hooks);

  // The folder that held the marker, as the walk built it; "" when none.
  std::string FoundDir;
  // Set when the marker is found or the user stops the search.
  bool StopSearch = false;

  void SearchDir(const std::string& folder);
  // Searches each root in turn and ends after the first one that found it.
  void ScanDrives(const std::vector<std::string>& roots);
  // ScanDrives over the platform's fixed disks.
  void ScanDrives();

 private:
  SearchHooks hooks_;
};

}  // namespace location
