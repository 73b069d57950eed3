// Lists the folders the marker search's walk will enter next, on a few
// worker threads and in the walk's own depth-first order, so that the walk
// mostly finds its listings in memory while the disk serves many requests at
// once. Only folders the walk enters if it runs on are listed: the subfolders
// of listed folders, by the walk's rules, none past a marker file. At most
// kHeldListings listings (and kHeldEntries entries) wait for the walk; a stop
// or the end of the walk ends the reading at once.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"

namespace location {

class ReadAhead {
 public:
  struct Node;  // a folder of the walk, as known to the read-ahead

  // The walk of root, read ahead by at most workers threads (started as the
  // walk shows it waits for the disk); no worker at all when workers is 0.
  ReadAhead(const std::string& root, int workers);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  Node* Root();
  // The node of the k-th folder the walk enters in node; null when the
  // read-ahead does not follow it (too deep, or no read-ahead).
  Node* Child(Node* node, std::size_t k);
  // The listing read ahead for node, taken over by the walk: true when there
  // is one, false when the walk must list the folder itself (also when a
  // worker is still reading it).
  bool Take(Node* node, platform::FolderListing& listing);
  // The walk's own listing of node, whose subfolders are then read ahead in
  // place of any found before.
  void Offer(Node* node, const platform::FolderListing& listing);
  // The walk is done with node and everything below it.
  void Left(Node* node);
  // While paused, the workers start no new listing: the walk's own calls
  // then have the system to themselves.
  void Pause(bool paused);
  // Ends all reading ahead.
  void Cancel();

  // How many listings the walk took from the read-ahead.
  std::size_t Taken() const { return taken_; }

 private:
  enum class State;  // of a node
  struct Earlier {
    bool operator()(const Node* a, const Node* b) const;
  };

  void AddWorkers(int count);
  bool CountTake(bool listed);
  State TakeListed(Node* node, platform::FolderListing& listing);
  void Work();
  void Hold(std::size_t entries);
  void Release(std::size_t entries);
  bool MayStart() const;
  void AddChildren(Node* node, const platform::FolderListing& listing);
  void Drop(std::unique_ptr<Node>& slot);
  bool DropTree(Node* node);
  std::string PathOf(const Node* node) const;

  const bool active_;
  const int maxWorkers_;
  std::size_t takes_ = 0;   // folders the walk needed in this stretch
  std::size_t misses_ = 0;  // of them, those not listed in time
  std::unique_ptr<Node> root_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::set<Node*, Earlier> pending_;
  Node* horizon_ = nullptr;  // a folder that holds the marker: nothing after it is read
  std::size_t heldListings_ = 0;
  std::size_t heldEntries_ = 0;
  bool paused_ = false;
  bool full_ = false;  // the cap was reached: no reading until half is taken
  std::size_t taken_ = 0;
  bool cancelled_ = false;
  std::vector<std::unique_ptr<Node>> dropped_;  // being read by a worker still
  std::vector<std::thread> workers_;
};

}  // namespace location
