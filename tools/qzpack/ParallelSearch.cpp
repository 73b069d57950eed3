#include "tools/qzpack/ParallelSearch.h"

#include <algorithm>

namespace qzpack {

SearchSplit SplitForThisMachine(std::size_t dataSize) {
  // Each segment also indexes the 4,096 positions before it, a sixteenth
  // more work for a segment of kLongest. Data of fewer than kLongest
  // positions per core is cut into one segment per core, so that no core
  // stays idle, down to kShortest; the parse waits only for the last segment
  // before it starts.
  constexpr std::size_t kLongest = 64 * 1024, kShortest = 16 * 1024;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  return {std::clamp<std::size_t>((dataSize + threads - 1) / threads, kShortest, kLongest), threads};
}

ParallelMatchSearch::ParallelMatchSearch(std::span<const std::uint8_t> data, SearchSplit split)
    : text_(data),
      size_(data.size()),
      matches_(std::make_unique_for_overwrite<LongestMatch[]>(size_)),
      segmentSize_(std::max<std::size_t>(1, split.segmentSize)),
      segments_((size_ + segmentSize_ - 1) / segmentSize_),
      segmentFound_(segments_, false),
      foundFrom_(segments_) {
  // The finders' tables are made here, before any worker runs: allocations
  // and first touches of memory in many new threads at once contend for the
  // process's memory map and slow the start of every thread.
  const std::size_t threads = std::min<std::size_t>(std::max(1u, split.threads), segments_);
  finders_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) finders_.emplace_back(text_);
  for (MatchFinder& finder : finders_) workers_.emplace_back([this, &finder] { SearchSegments(finder); });
}

ParallelMatchSearch::~ParallelMatchSearch() {
  stopping_ = true;
  workers_.clear();  // joins
}

void ParallelMatchSearch::SearchSegments(MatchFinder& finder) {
  for (std::size_t taken; !stopping_ && (taken = taken_.fetch_add(1)) < segments_;) {
    const std::size_t segment = segments_ - 1 - taken;
    const std::size_t first = segment * segmentSize_;
    std::exception_ptr failure;
    try {
      finder.FindLongestMatches(first, std::min(size_, first + segmentSize_), {matches_.get(), size_});
    } catch (...) {
      failure = std::current_exception();
    }
    MarkFound(segment, failure);
  }
}

void ParallelMatchSearch::MarkFound(std::size_t segment, std::exception_ptr failure) {
  const std::lock_guard guard(lock_);
  segmentFound_[segment] = true;
  while (foundFrom_ > 0 && segmentFound_[foundFrom_ - 1]) --foundFrom_;
  if (failure && !failure_) failure_ = failure;
  found_.notify_all();
}

void ParallelMatchSearch::AwaitFrom(std::size_t first) {
  const std::size_t segment = first / segmentSize_;
  std::unique_lock guard(lock_);
  found_.wait(guard, [&] { return foundFrom_ <= segment || failure_; });
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace qzpack
