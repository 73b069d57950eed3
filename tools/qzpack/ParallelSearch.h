// The match search of the whole data, split into segments that threads
// search at once, from the last segment to the first, so that the parse,
// which runs backwards over the data, can start on the end while the rest is
// still being searched.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "tools/qzpack/LargeArray.h"
#include "tools/qzpack/MatchFinder.h"

namespace qzpack {

// Segments of up to segmentSize positions, cut from the end of the data,
// searched on up to `threads` threads from the last to the first. The parse
// waits for the last segment before it starts and then reads the segments
// from the end, so those are cut short: endSegmentSize for the first
// `threads` from the end, twice that for the next `threads`, and so on up to
// segmentSize (endSegmentSize 0: segmentSize throughout). The first segment
// takes what is left. Where the sizes are multiples of kRecordBlock, they
// are counted from the first block's edge at or past the end, so that every
// block lies wholly in one segment and only the last can be short. The
// matches found do not depend on the split.
struct SearchSplit {
  std::size_t segmentSize = 0;
  unsigned threads = 1;
  std::size_t endSegmentSize = 0;
};

// Segments short enough for the parse to start soon, on every core.
SearchSplit SplitForThisMachine(std::size_t dataSize);

class ParallelMatchSearch {
 public:
  // Starts the search, over a copy of the data or over the text given.
  ParallelMatchSearch(std::span<const std::uint8_t> data, SearchSplit split);
  ParallelMatchSearch(SearchText text, SearchSplit split);
  // The size of the records that a search of this much data allocates.
  static std::size_t TableBytes(std::size_t dataSize);

  std::span<const std::uint8_t> Data() const { return text_.Data(); }

  // Stops the segments not yet begun and waits for those under way.
  ~ParallelMatchSearch();
  ParallelMatchSearch(const ParallelMatchSearch&) = delete;
  ParallelMatchSearch& operator=(const ParallelMatchSearch&) = delete;

  // A record per data position and an entry per block of them; an entry
  // may be used once AwaitFrom has returned for its position or an earlier
  // one.
  PositionTable Table() { return {{records_.get(), size_}, shared_}; }

  // Waits until the matches of every position from `first` on are found;
  // rethrows what a segment's search threw.
  void AwaitFrom(std::size_t first);

 private:
  void SearchSegments(MatchFinder& finder);
  void MarkFound(std::size_t segment, std::exception_ptr failure);
  std::size_t SegmentEnd(std::size_t segment) const;

  const SearchText text_;
  const std::size_t size_;
  const LargeArray<PositionRecord> records_;      // written by the workers, each its own segments
  std::vector<PositionRecord> shared_;            // as records_, for the blocks wholly in a segment
  const std::vector<std::size_t> segmentStarts_;  // ascending, the first at 0
  const std::size_t segments_;
  std::atomic<std::size_t> taken_{0};  // segments handed out, counted from the last
  std::atomic<bool> stopping_{false};

  // With a core to spare for the parse, a wait first spins on foundFrom_
  // and failed_: waking a sleeping thread can take a millisecond in a
  // virtual machine.
  const bool spinFirst_;
  std::mutex lock_;
  std::condition_variable found_;
  std::vector<bool> segmentFound_;
  std::atomic<std::size_t> foundFrom_;  // every segment from this one on is found
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;

  std::vector<MatchFinder> finders_;
  std::vector<std::jthread> workers_;  // last, so that they end before the rest goes
};

}  // namespace qzpack
