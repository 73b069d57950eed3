// The search of the fixed disks for the game's marker file: a depth-first
// walk that shows each folder it enters, lets the window process its
// messages there, and can be stopped through StopSearch. Folders reached
// through a link or lying in another mounted file system
// (faDirectory | faLinkOrMount) are not walked.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace location {

inline constexpr char kMarkerFileName[] = "QX_DATA.QXA";
inline constexpr char kSearchStatusPrefix[] = "検索中 ";
inline constexpr std::chrono::milliseconds kLongestShowPause{200};

struct SearchHooks {
  std::function<void(const std::string& status)> ShowStatus;  // shown at once
  std::function<void()> ProcessMessages;
  // With a pacing, a folder entered sooner than this after the last one shown
  // is not shown and no messages are processed for it; the last folder
  // entered is shown when the walk ends. Zero shows every folder. Where
  // showing is slow (every window call a round trip to a server), the pause
  // also grows to nine times what the last showing took, up to
  // kLongestShowPause, so that showing takes at most a tenth of the walk.
  std::chrono::nanoseconds Pacing{0};
};

// How many threads at most list folders ahead of the walk by default.
int DefaultReadAheadWorkers();

class MarkerSearch {
 public:
  explicit MarkerSearch(SearchHooks hooks, int readAheadWorkers = DefaultReadAheadWorkers());

  // The folder that held the marker, as the walk built it; "" when none.
  std::string FoundDir;
  // Set when the marker is found or the user stops the search.
  bool StopSearch = false;

  void SearchDir(const std::string& folder);
  // Searches each root in turn and ends after the first one that found it.
  void ScanDrives(const std::vector<std::string>& roots);
  // ScanDrives over the platform's fixed disks.
  void ScanDrives();

  // The dialog's hooks, for a caller that changes their pacing.
  SearchHooks& Hooks() { return hooks_; }

  // How many of the folders walked so far had their listing read ahead.
  std::size_t ListedAhead() const { return listedAhead_; }

 private:
  friend class FolderWalk;

  SearchHooks hooks_;
  int readAheadWorkers_;
  std::optional<std::chrono::steady_clock::time_point> nextShown_;  // no folder is shown before
  std::size_t listedAhead_ = 0;
};

}  // namespace location
