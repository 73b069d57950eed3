// Lists the folders a depth-first walk will enter next, on a few worker
// threads and in the walk's own order, so that the walk mostly finds its
// listings in memory while the disk serves many requests at once. What is
// entered, and where the walk stops, is the rule given to it: only folders
// the walk enters if it runs on are listed (the subfolders of listed folders
// that the rule enters), none past an entry that stops the walk. Each folder
// is opened from its parent's open folder (platform::OpenFolder), never by
// its path. At most kHeldListings listings (and kHeldEntries entries) wait
// for the walk; a stop or the end of the walk ends the reading at once, and
// the end does not wait for a worker held up in the system beyond a short
// grace: such a worker finishes on its own and frees what it used.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "location/EntryRule.h"
#include "platform/Files.h"

namespace location {

class ReadAhead {
 public:
  struct Node;  // a folder of the walk, as known to the read-ahead

  // How the workers open and list folders; by default the platform's.
  struct Reading {
    std::function<platform::OpenFolder(const platform::OpenFolder& parent, std::string_view name)> open;
    std::function<bool(const platform::OpenFolder& folder, platform::FolderListing& listing)> read;
  };
  static Reading PlatformReading();

  // A walk by rule, read ahead by at most workers threads (more are started
  // as the walk shows it waits for the disk); workers must be at least 1.
  ReadAhead(EntryRule rule, int workers, Reading reading = PlatformReading());
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  Node* Root();
  // The node of the k-th folder the walk enters in node; null when the
  // read-ahead does not follow it (too deep, or not listed ahead).
  Node* Child(Node* node, std::size_t k);
  // The listing read ahead for node, taken over by the walk: true when there
  // is one, false when the walk must list the folder itself (also when a
  // worker is still reading it).
  bool Take(Node* node, platform::FolderListing& listing);
  // The walk's own listing of node, open as folder, whose subfolders are
  // then read ahead in place of any found before.
  void Offer(Node* node, const platform::FolderListing& listing, platform::OpenFolder folder);
  // The walk is done with node and everything below it.
  void Forget(Node* node);
  // While paused, the workers start no new listing.
  void Pause(bool paused);
  // Ends all reading ahead.
  void Cancel();

  // How many listings the walk took from the read-ahead.
  std::size_t Taken() const;

 private:
  struct Shared;  // held by the workers as well, so that none need be waited for
  void AddWorker();
  std::shared_ptr<Shared> shared_;
};

}  // namespace location
