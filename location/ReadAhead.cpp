#include "location/ReadAhead.h"

#include <algorithm>
#include <utility>

#include "location/WalkRules.h"

namespace location {

namespace {

// Below this depth the walk lists its folders itself: their paths grow long,
// and such chains gain nothing from reading in parallel.
constexpr unsigned kMaxDepth = 64;
constexpr std::size_t kHeldListings = 2048;
constexpr std::size_t kHeldEntries = std::size_t{1} << 18;
// The read-ahead starts with a few workers, which keep up with the walk when
// the folders are in memory (more would only take cores from others). When a
// quarter of the walk's folders in a stretch were not listed in time, the disk
// is what it waits for, and the workers are doubled, up to the maximum.
constexpr int kFirstWorkers = 2;
constexpr std::size_t kStretch = 128;
constexpr std::size_t kMissesToGrow = kStretch / 4;

}  // namespace

// A node's state. kAbandoned: taken by the walk while a worker still reads
// it; the worker's listing is thrown away.
enum class ReadAhead::State { kPending, kReading, kAbandoned, kListed, kTaken, kDropped };

struct ReadAhead::Node {
  using State = ReadAhead::State;

  Node* parent;
  std::size_t index;  // among the parent's children: the walk's order
  unsigned depth;
  std::string name;  // the root's whole text for the root
  State state;
  platform::FolderListing listing;
  std::vector<std::unique_ptr<Node>> children;
};

bool ReadAhead::Earlier::operator()(const Node* a, const Node* b) const {
  // Depth-first order: an ancestor comes first, otherwise the order of the
  // two branches where they part.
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

ReadAhead::ReadAhead(const std::string& root, int workers)
    : active_(workers > 0),
      maxWorkers_(workers),
      root_(new Node{nullptr, 0, 0, root, Node::State::kTaken, {}, {}}) {
  AddWorkers(std::min(workers, kFirstWorkers));
}

void ReadAhead::AddWorkers(int count) {
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

// Counts a folder the walk needed; true when the workers should grow.
bool ReadAhead::CountTake(bool listed) {
  if (!listed) ++misses_;
  if (++takes_ < kStretch) return false;
  const bool grow = misses_ >= kMissesToGrow && static_cast<int>(workers_.size()) < maxWorkers_;
  takes_ = 0;
  misses_ = 0;
  return grow;
}

ReadAhead::~ReadAhead() {
  Cancel();
  for (std::thread& worker : workers_) worker.join();
}

ReadAhead::Node* ReadAhead::Root() {
  return root_.get();
}

ReadAhead::Node* ReadAhead::Child(Node* node, std::size_t k) {
  // No lock: a worker sets a node's children before the walk can take the
  // node, and only the walk changes them afterwards.
  if (node == nullptr) return nullptr;
  return k < node->children.size() ? node->children[k].get() : nullptr;
}

bool ReadAhead::Take(Node* node, platform::FolderListing& listing) {
  if (node == nullptr) return false;
  const State was = TakeListed(node, listing);
  if (CountTake(was == Node::State::kListed)) {
    const int count =
        std::min(static_cast<int>(workers_.size()), maxWorkers_ - static_cast<int>(workers_.size()));
    AddWorkers(count);
  }
  return was == Node::State::kListed;
}

// Takes node's listing when it is there; the state it was found in.
ReadAhead::State ReadAhead::TakeListed(Node* node, platform::FolderListing& listing) {
  std::lock_guard lock(mutex_);
  // A folder still being read is not waited for: the walk lists it itself
  // in no more time than the worker still needs.
  const State was = node->state;
  switch (was) {
    case Node::State::kPending:
      pending_.erase(node);
      node->state = Node::State::kTaken;
      return was;
    case Node::State::kReading:
      node->state = Node::State::kAbandoned;
      return was;
    case Node::State::kListed:
      break;
    default:
      return was;
  }
  node->state = Node::State::kTaken;
  Release(node->listing.entries.size());
  listing = std::move(node->listing);
  ++taken_;
  return was;
}

void ReadAhead::Offer(Node* node, const platform::FolderListing& listing) {
  if (node == nullptr || !active_) return;
  std::lock_guard lock(mutex_);
  for (std::unique_ptr<Node>& child : node->children) Drop(child);
  node->children.clear();
  if (horizon_ == node) horizon_ = nullptr;
  AddChildren(node, listing);
  workReady_.notify_one();  // the first worker woken wakes the next
}

void ReadAhead::Left(Node* node) {
  if (node == nullptr || node->parent == nullptr) return;
  std::lock_guard lock(mutex_);
  Drop(node->parent->children[node->index]);
}

void ReadAhead::Pause(bool paused) {
  if (!active_) return;
  std::lock_guard lock(mutex_);
  paused_ = paused;
  if (!paused) workReady_.notify_all();
}

void ReadAhead::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  workReady_.notify_all();
}

void ReadAhead::AddChildren(Node* node, const platform::FolderListing& listing) {
  // Each child goes right after its elder sibling, which has no descendants
  // yet: only the first one's place is searched for.
  std::set<Node*, Earlier>::iterator after = pending_.end();
  for (const platform::FolderListing::Entry& entry : listing.entries) {
    if (IsEnteredFolder(entry.attr)) {
      if (node->depth >= kMaxDepth) continue;
      const std::size_t index = node->children.size();
      node->children.push_back(std::unique_ptr<Node>(new Node{
          node, index, node->depth + 1, std::string(listing.Name(entry)), Node::State::kPending, {}, {}}));
      Node* child = node->children.back().get();
      after = std::next(index == 0 ? pending_.insert(child).first : pending_.insert(after, child));
    } else if (!IsFolder(entry.attr) && IsMarker(listing.Name(entry))) {
      // The walk ends at this marker unless it meets another one first.
      if (horizon_ == nullptr || Earlier()(node, horizon_)) horizon_ = node;
      return;
    }
  }
}

// Forgets the subtree in slot; one still being read waits in dropped_ for
// its worker.
void ReadAhead::Drop(std::unique_ptr<Node>& slot) {
  if (!slot) return;
  if (DropTree(slot.get())) dropped_.push_back(std::move(slot));
  slot.reset();
}

// True when a worker still reads a folder of the tree.
bool ReadAhead::DropTree(Node* node) {
  bool reading = false;
  for (std::unique_ptr<Node>& child : node->children) {
    if (child) reading = DropTree(child.get()) || reading;  // the walk has left the others
  }
  if (node == horizon_) horizon_ = nullptr;
  switch (node->state) {
    case Node::State::kPending:
      pending_.erase(node);
      break;
    case Node::State::kReading:
    case Node::State::kAbandoned:
      reading = true;
      break;
    case Node::State::kListed:
      Release(node->listing.entries.size());
      break;
    case Node::State::kTaken:
    case Node::State::kDropped:
      break;
  }
  node->state = Node::State::kDropped;
  return reading;
}

void ReadAhead::Hold(std::size_t entries) {
  ++heldListings_;
  heldEntries_ += entries;
  if (heldListings_ >= kHeldListings || heldEntries_ >= kHeldEntries) full_ = true;
}

// The workers stop at the cap and start again only once the walk has taken
// half of what is held: one wake-up for many folders, not one for each.
void ReadAhead::Release(std::size_t entries) {
  --heldListings_;
  heldEntries_ -= entries;
  if (full_ && heldListings_ <= kHeldListings / 2 && heldEntries_ <= kHeldEntries / 2) {
    full_ = false;
    workReady_.notify_all();
  }
}

bool ReadAhead::MayStart() const {
  if (pending_.empty() || full_ || paused_) return false;
  const Node* next = *pending_.begin();
  if (horizon_ == nullptr) return true;
  // Past the marker's folder: not below it and after it.
  const Node* above = next;
  while (above != nullptr && above != horizon_) above = above->parent;
  return above != nullptr || !Earlier()(horizon_, next);
}

std::string ReadAhead::PathOf(const Node* node) const {
  std::vector<const Node*> chain;
  for (const Node* at = node; at != nullptr; at = at->parent) chain.push_back(at);
  std::string path = chain.back()->name;
  for (auto at = chain.rbegin() + 1; at != chain.rend(); ++at) {
    path += platform::PathDelim;
    path += (*at)->name;
  }
  return path;
}

void ReadAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return cancelled_ || MayStart(); });
    if (cancelled_) return;
    Node* node = *pending_.begin();
    pending_.erase(pending_.begin());
    node->state = Node::State::kReading;
    const std::string path = PathOf(node);

    lock.unlock();
    platform::FolderListing listing;
    const bool read = platform::ListFolder(path, listing);
    lock.lock();

    if (node->state == Node::State::kDropped) continue;
    if (node->state == Node::State::kAbandoned) {
      node->state = Node::State::kTaken;
      continue;
    }
    if (read) {
      node->listing = std::move(listing);
      node->state = Node::State::kListed;
      Hold(node->listing.entries.size());
      if (!cancelled_) AddChildren(node, node->listing);
    } else {
      node->state = Node::State::kTaken;  // the walk lists it itself and meets the failure
    }
    // One more worker for the folders this one added.
    if (!pending_.empty()) workReady_.notify_one();
  }
}

}  // namespace location
