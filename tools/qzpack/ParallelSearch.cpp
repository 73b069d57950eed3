#include "tools/qzpack/ParallelSearch.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "tools/qzpack/x86/Processor.h"

namespace qzpack {
namespace {

// Cut from the end, as the search takes them.
std::vector<std::size_t> SegmentStarts(std::size_t size, SearchSplit split) {
  const std::size_t longest = std::max<std::size_t>(1, split.segmentSize);
  const std::size_t threads = std::max(1u, split.threads);
  std::size_t length = split.endSegmentSize == 0 ? longest : std::min(longest, split.endSegmentSize);
  // A cut below the first block edge at or past the end leaves a segment
  // at the end, since that edge lies less than a block past it.
  std::vector<std::size_t> starts;
  std::size_t end =
      length % kRecordBlock == 0 ? (size + kRecordBlock - 1) / kRecordBlock * kRecordBlock : size;
  while (end > 0) {
    if (starts.size() % threads == 0 && starts.size() > 0) length = std::min(longest, 2 * length);
    end -= std::min(end, length);
    starts.push_back(end);
  }
  std::reverse(starts.begin(), starts.end());
  return starts;
}

}  // namespace

SearchSplit SplitForThisMachine(std::size_t dataSize) {
  // Each segment also indexes the 4,096 positions before it, a sixteenth
  // more work for a segment of kLongest. Data of fewer than kLongest
  // positions per core is cut into one segment per core, so that no core
  // stays idle, down to kShortest. The segments at the end start at
  // kShortest, so that the parse starts after the search of 20 Ki positions
  // rather than of up to 68 Ki; their lengths double each round of the
  // cores, which keeps the search ahead of the parse, several times faster
  // per position than one search thread.
  constexpr std::size_t kLongest = 64 * 1024, kShortest = 16 * 1024;
  // One core is left to the parse, which runs beside the search from its
  // first segment on, so that the search threads never take turns with it.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned threads = cores > 1 ? cores - 1 : 1;
  return {std::clamp<std::size_t>((dataSize + threads - 1) / threads, kShortest, kLongest), threads,
          kShortest};
}

ParallelMatchSearch::ParallelMatchSearch(std::span<const std::uint8_t> data, SearchSplit split)
    : ParallelMatchSearch(SearchText(data), split) {}

ParallelMatchSearch::ParallelMatchSearch(SearchText text, SearchSplit split)
    : text_(std::move(text)),
      size_(text_.DataSize()),
      records_(MakeLargeArray<PositionRecord>(size_)),
      shared_((size_ + kRecordBlock - 1) / kRecordBlock, 0),
      segmentStarts_(SegmentStarts(size_, split)),
      segments_(segmentStarts_.size()),
      spinFirst_(std::thread::hardware_concurrency() > split.threads),
      segmentFound_(segments_, false),
      foundFrom_(segments_) {
  // The finders' tables are allocated here, before any worker runs:
  // allocations in many new threads at once contend for the process's
  // memory map and slow the start of every thread. Each worker first
  // touches its own finder's tables, in parallel with the others.
  const std::size_t threads = std::min<std::size_t>(std::max(1u, split.threads), segments_);
  finders_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) finders_.emplace_back(text_);
  // Where the system lets fewer threads start (a limit on the user's
  // processes, or on memory for their stacks), fewer search; where none
  // does, the search runs here, before the parse. The matches are the same.
  for (MatchFinder& finder : finders_) {
    try {
      workers_.emplace_back([this, &finder] { SearchSegments(finder); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers_.empty() && !finders_.empty()) SearchSegments(finders_.front());
}

std::size_t ParallelMatchSearch::TableBytes(std::size_t dataSize) {
  return dataSize * sizeof(PositionRecord);
}

ParallelMatchSearch::~ParallelMatchSearch() {
  stopping_ = true;
  workers_.clear();  // joins
}

void ParallelMatchSearch::SearchSegments(MatchFinder& finder) {
  for (std::size_t taken; !stopping_ && (taken = taken_.fetch_add(1)) < segments_;) {
    const std::size_t segment = segments_ - 1 - taken;
    std::exception_ptr failure;
    try {
      finder.FindLongestMatches(segmentStarts_[segment], SegmentEnd(segment), Table());
    } catch (...) {
      failure = std::current_exception();
    }
    MarkFound(segment, failure);
  }
}

std::size_t ParallelMatchSearch::SegmentEnd(std::size_t segment) const {
  return segment + 1 < segments_ ? segmentStarts_[segment + 1] : size_;
}

void ParallelMatchSearch::MarkFound(std::size_t segment, std::exception_ptr failure) {
  const std::lock_guard guard(lock_);
  segmentFound_[segment] = true;
  std::size_t from = foundFrom_.load(std::memory_order_relaxed);
  while (from > 0 && segmentFound_[from - 1]) --from;
  foundFrom_.store(from, std::memory_order_release);
  if (failure && !failure_) {
    failure_ = failure;
    failed_.store(true, std::memory_order_release);
  }
  found_.notify_all();
}

void ParallelMatchSearch::AwaitFrom(std::size_t first) {
  // The segment holding `first`; from the end of the data on there is nothing to wait for.
  const std::size_t segment =
      first >= size_
          ? segments_
          : static_cast<std::size_t>(std::upper_bound(segmentStarts_.begin(), segmentStarts_.end(), first) -
                                     segmentStarts_.begin()) -
                1;
  const auto found = [&] {
    return foundFrom_.load(std::memory_order_acquire) <= segment || failed_.load(std::memory_order_acquire);
  };
  if (spinFirst_) {
    constexpr auto kLongestSpin = std::chrono::milliseconds(5);
    const auto until = std::chrono::steady_clock::now() + kLongestSpin;
    for (unsigned spins = 1; !found() && (spins % 256 != 0 || std::chrono::steady_clock::now() < until);
         ++spins)
      x86::SpinPause();
  }
  std::unique_lock guard(lock_);
  found_.wait(guard, found);
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace qzpack
