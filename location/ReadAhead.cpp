#include "location/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace location {

namespace {

// Below this depth the walk lists its folders itself: such chains gain
// nothing from reading in parallel.
constexpr unsigned kMaxDepth = 64;
constexpr std::size_t kHeldListings = 2048;
constexpr std::size_t kHeldEntries = std::size_t{1} << 18;
// Open folders kept for the workers to open their subfolders from: a folder
// listed when this many are held has its subfolders listed by the walk.
constexpr std::size_t kHeldFolders = 64;
// The read-ahead starts with a few workers, which keep up with the walk when
// the folders are in memory (more would only take cores from others). When a
// quarter of the walk's folders in a stretch were not listed in time, the disk
// is what it waits for, and the workers are doubled, up to the maximum.
constexpr int kFirstWorkers = 2;
constexpr std::size_t kStretch = 128;
constexpr std::size_t kMissesToGrow = kStretch / 4;
// How long the end of a walk waits for its workers to finish the listing
// they are in; a worker still in the system after it (a mount that stopped
// answering) is left to end on its own.
constexpr std::chrono::seconds kWorkerGrace{2};

using platform::FolderListing;
using platform::OpenFolder;

}  // namespace

// A node's state. kAbandoned: taken by the walk while a worker still reads
// it; the worker's listing is thrown away.
enum class NodeState { kPending, kReading, kAbandoned, kListed, kTaken, kDropped };

struct ReadAhead::Node {
  Node* parent;
  std::size_t index;  // among the parent's children: the walk's order
  unsigned depth;
  std::string name;
  NodeState state;
  FolderListing listing;
  std::vector<std::unique_ptr<Node>> children;
  // Held while children wait to be opened from it.
  std::shared_ptr<const OpenFolder> folder;
  std::size_t unopened = 0;  // children still pending
};

namespace {

using Node = ReadAhead::Node;

// Depth-first order: an ancestor comes first, otherwise the order of the two
// branches where they part.
struct Earlier {
  bool operator()(const Node* a, const Node* b) const {
    const Node* x = a;
    const Node* y = b;
    while (x->depth > y->depth) x = x->parent;
    while (y->depth > x->depth) y = y->parent;
    if (x == y) return a->depth < b->depth;
    while (x->parent != y->parent) {
      x = x->parent;
      y = y->parent;
    }
    return x->index < y->index;
  }
};

}  // namespace

struct ReadAhead::Shared {
  Shared(EntryRule rule, int workers, Reading reading)
      : rule(std::move(rule)),
        reading(std::move(reading)),
        maxWorkers(workers),
        root(new Node{nullptr, 0, 0, {}, NodeState::kTaken, {}, {}, {}, 0}) {}

  const EntryRule rule;
  const Reading reading;
  const int maxWorkers;
  std::size_t takes = 0;   // folders the walk needed in this stretch
  std::size_t misses = 0;  // of them, those not listed in time
  std::unique_ptr<Node> root;
  std::mutex mutex;
  std::condition_variable workReady;
  std::condition_variable workerEnded;
  std::set<Node*, Earlier> pending;
  Node* horizon = nullptr;  // a folder where the walk stops: nothing after it is read
  std::size_t heldListings = 0;
  std::size_t heldEntries = 0;
  std::size_t heldFolders = 0;
  bool paused = false;
  bool full = false;  // the cap was reached: no reading until half is taken
  std::size_t taken = 0;
  bool cancelled = false;
  int running = 0;                             // workers that have not ended
  std::vector<std::unique_ptr<Node>> dropped;  // being read by a worker still
  std::vector<std::thread> workers;            // touched by the walk's thread only

  bool CountTake(bool listed);
  NodeState TakeListed(Node* node, FolderListing& listing);
  void Work();
  void Hold(std::size_t entries);
  void Release(std::size_t entries);
  bool MayStart() const;
  void AddChildren(Node* node, const FolderListing& listing, OpenFolder folder);
  void LeavePending(Node* node);
  void ReleaseFolder(Node* node);
  void Drop(std::unique_ptr<Node>& slot);
  bool DropTree(Node* node);
};

ReadAhead::Reading ReadAhead::PlatformReading() {
  return {[](const OpenFolder& parent, std::string_view name) { return parent.Child(name); },
          [](const OpenFolder& folder, FolderListing& listing) { return folder.Read(listing); }};
}

ReadAhead::ReadAhead(EntryRule rule, int workers, Reading reading)
    : shared_(std::make_shared<Shared>(std::move(rule), workers, std::move(reading))) {
  for (int i = 0; i < std::min(workers, kFirstWorkers); ++i) AddWorker();
}

void ReadAhead::AddWorker() {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->running;
  }
  shared_->workers.emplace_back([shared = shared_] { shared->Work(); });
}

ReadAhead::~ReadAhead() {
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  shared.cancelled = true;
  shared.Drop(shared.root);
  shared.workReady.notify_all();
  shared.workerEnded.wait_for(lock, kWorkerGrace, [&] { return shared.running == 0; });
  const bool allEnded = shared.running == 0;
  lock.unlock();
  for (std::thread& worker : shared.workers) allEnded ? worker.join() : worker.detach();
}

// Counts a folder the walk needed; true when the workers should grow.
bool ReadAhead::Shared::CountTake(bool listed) {
  if (!listed) ++misses;
  if (++takes < kStretch) return false;
  const bool grow = misses >= kMissesToGrow && static_cast<int>(workers.size()) < maxWorkers;
  takes = 0;
  misses = 0;
  return grow;
}

ReadAhead::Node* ReadAhead::Root() {
  return shared_->root.get();
}

ReadAhead::Node* ReadAhead::Child(Node* node, std::size_t k) {
  // No lock: a worker sets a node's children before the walk can take the
  // node, and only the walk changes them afterwards.
  if (node == nullptr) return nullptr;
  return k < node->children.size() ? node->children[k].get() : nullptr;
}

bool ReadAhead::Take(Node* node, FolderListing& listing) {
  if (node == nullptr) return false;
  const NodeState was = shared_->TakeListed(node, listing);
  if (shared_->CountTake(was == NodeState::kListed)) {
    const int running = static_cast<int>(shared_->workers.size());
    for (int i = 0; i < std::min(running, shared_->maxWorkers - running); ++i) AddWorker();
  }
  return was == NodeState::kListed;
}

// Takes node's listing when it is there; the state it was found in.
NodeState ReadAhead::Shared::TakeListed(Node* node, FolderListing& listing) {
  std::lock_guard lock(mutex);
  // A folder still being read is not waited for: the walk lists it itself
  // in no more time than the worker still needs.
  const NodeState was = node->state;
  switch (was) {
    case NodeState::kPending:
      LeavePending(node);
      node->state = NodeState::kTaken;
      return was;
    case NodeState::kReading:
      node->state = NodeState::kAbandoned;
      return was;
    case NodeState::kListed:
      break;
    default:
      return was;
  }
  node->state = NodeState::kTaken;
  Release(node->listing.entries.size());
  listing = std::move(node->listing);
  ++taken;
  return was;
}

void ReadAhead::Offer(Node* node, const FolderListing& listing, OpenFolder folder) {
  if (node == nullptr) return;
  Shared& shared = *shared_;
  std::lock_guard lock(shared.mutex);
  for (std::unique_ptr<Node>& child : node->children) shared.Drop(child);
  node->children.clear();
  shared.ReleaseFolder(node);
  if (shared.horizon == node) shared.horizon = nullptr;
  shared.AddChildren(node, listing, std::move(folder));
  shared.workReady.notify_one();  // the first worker woken wakes the next
}

void ReadAhead::Forget(Node* node) {
  if (node == nullptr || node->parent == nullptr) return;
  std::lock_guard lock(shared_->mutex);
  shared_->Drop(node->parent->children[node->index]);
}

void ReadAhead::Pause(bool paused) {
  std::lock_guard lock(shared_->mutex);
  shared_->paused = paused;
  if (!paused) shared_->workReady.notify_all();
}

void ReadAhead::Cancel() {
  std::lock_guard lock(shared_->mutex);
  shared_->cancelled = true;
  shared_->workReady.notify_all();
}

std::size_t ReadAhead::Taken() const {
  return shared_->taken;
}

void ReadAhead::Shared::AddChildren(Node* node, const FolderListing& listing, OpenFolder folder) {
  // Subfolders are opened from the node's folder: without one to spare, the
  // walk lists them itself.
  const bool follow = folder.IsOpen() && heldFolders < kHeldFolders && node->depth < kMaxDepth;
  // Each child goes right after its elder sibling, which has no descendants
  // yet: only the first one's place is searched for.
  std::set<Node*, Earlier>::iterator after = pending.end();
  for (const FolderListing::Entry& entry : listing.entries) {
    const std::string_view name = listing.Name(entry);
    const EntryStep step = rule(name, entry.attr);
    if (step == EntryStep::kEnter && follow) {
      const std::size_t index = node->children.size();
      node->children.push_back(std::unique_ptr<Node>(
          new Node{node, index, node->depth + 1, std::string(name), NodeState::kPending, {}, {}, {}, 0}));
      Node* child = node->children.back().get();
      after = std::next(index == 0 ? pending.insert(child).first : pending.insert(after, child));
    } else if (step == EntryStep::kStop) {
      // The walk ends here unless it stops at an earlier folder first.
      if (horizon == nullptr || Earlier()(node, horizon)) horizon = node;
      break;
    }
  }
  node->unopened = node->children.size();
  if (node->unopened == 0) return;
  node->folder = std::make_shared<const OpenFolder>(std::move(folder));
  ++heldFolders;
}

// node is no longer waiting to be read; its parent's folder is let go once
// no child waits to be opened from it.
void ReadAhead::Shared::LeavePending(Node* node) {
  pending.erase(node);
  Node* parent = node->parent;
  if (parent != nullptr && parent->unopened > 0 && --parent->unopened == 0) ReleaseFolder(parent);
}

void ReadAhead::Shared::ReleaseFolder(Node* node) {
  if (!node->folder) return;
  node->folder.reset();
  --heldFolders;
}

// Forgets the subtree in slot; one still being read waits in dropped for
// its worker.
void ReadAhead::Shared::Drop(std::unique_ptr<Node>& slot) {
  if (!slot) return;
  if (slot->state == NodeState::kPending) LeavePending(slot.get());
  if (DropTree(slot.get())) dropped.push_back(std::move(slot));
  slot.reset();
}

// True when a worker still reads a folder of the tree.
bool ReadAhead::Shared::DropTree(Node* node) {
  bool reading = false;
  for (std::unique_ptr<Node>& child : node->children) {
    if (child) reading = DropTree(child.get()) || reading;  // the walk has left the others
  }
  if (node == horizon) horizon = nullptr;
  switch (node->state) {
    case NodeState::kPending:
      pending.erase(node);
      break;
    case NodeState::kReading:
    case NodeState::kAbandoned:
      reading = true;
      break;
    case NodeState::kListed:
      Release(node->listing.entries.size());
      break;
    case NodeState::kTaken:
    case NodeState::kDropped:
      break;
  }
  ReleaseFolder(node);
  node->unopened = 0;
  node->state = NodeState::kDropped;
  return reading;
}

void ReadAhead::Shared::Hold(std::size_t entries) {
  ++heldListings;
  heldEntries += entries;
  if (heldListings >= kHeldListings || heldEntries >= kHeldEntries) full = true;
}

// The workers stop at the cap and start again only once the walk has taken
// half of what is held: one wake-up for many folders, not one for each.
void ReadAhead::Shared::Release(std::size_t entries) {
  --heldListings;
  heldEntries -= entries;
  if (full && heldListings <= kHeldListings / 2 && heldEntries <= kHeldEntries / 2) {
    full = false;
    workReady.notify_all();
  }
}

bool ReadAhead::Shared::MayStart() const {
  if (pending.empty() || full || paused) return false;
  const Node* next = *pending.begin();
  if (horizon == nullptr) return true;
  // Past the folder where the walk stops: not below it and after it.
  const Node* above = next;
  while (above != nullptr && above != horizon) above = above->parent;
  return above != nullptr || !Earlier()(horizon, next);
}

void ReadAhead::Shared::Work() {
  std::unique_lock lock(mutex);
  for (;;) {
    workReady.wait(lock, [this] { return cancelled || MayStart(); });
    if (cancelled) break;
    Node* node = *pending.begin();
    // A pending node's parent holds its folder until the last child leaves.
    std::shared_ptr<const OpenFolder> parent = node->parent->folder;
    LeavePending(node);
    node->state = NodeState::kReading;

    lock.unlock();
    FolderListing listing;
    OpenFolder folder = reading.open(*parent, node->name);
    parent.reset();
    const bool read = folder.IsOpen() && reading.read(folder, listing);
    lock.lock();

    if (node->state == NodeState::kDropped) continue;
    if (node->state == NodeState::kAbandoned) {
      node->state = NodeState::kTaken;
      continue;
    }
    if (read) {
      node->listing = std::move(listing);
      node->state = NodeState::kListed;
      Hold(node->listing.entries.size());
      if (!cancelled) AddChildren(node, node->listing, std::move(folder));
    } else {
      node->state = NodeState::kTaken;  // the walk lists it itself and meets the failure
    }
    // One more worker for the folders this one added.
    if (!pending.empty()) workReady.notify_one();
  }
  --running;
  workerEnded.notify_all();
}

}  // namespace location
