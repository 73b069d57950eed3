// The longest match at every position of the data, for the packer's parse,
// at the nearest distance that gives it.
// A match may copy from any distance 1..kMaxDistance or from exactly
// kWindowSize back (distance code 0); before the first byte the window holds
// zeros, and a match that agrees with the data up to its end may run on into
// the padding, so it counts as kMaxMatch long. Every shorter length of the
// table is then available at the same distance, so the longest match is all
// an exact parse needs to know about a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "payload/Container.h"
#include "tools/qzpack/FileIo.h"
#include "tools/qzpack/LargeArray.h"

namespace qzpack {

// Left uninitialised when declared without a value, so that a table of
// them costs nothing before the search writes it.
struct LongestMatch {
  std::uint8_t length;     // 0 when no match of kMinMatch bytes or more exists
  std::uint16_t distance;  // the distance code: 1..kMaxDistance, or 0 for kWindowSize back
};

// A data position's entry in the packer's table, one word: the longest
// match in the low kMatchRecordBits bits, written by the search, and above
// them what the parse later notes for the position. Sharing the word, the
// parse writes only memory that the search has already touched (but for
// the few blocks of shared matches it weighs, below), and finds a
// position's match beside its notes.
using PositionRecord = std::uint64_t;
inline constexpr unsigned kMatchRecordBits = 24;
inline constexpr PositionRecord kMatchPart = (PositionRecord{1} << kMatchRecordBits) - 1;

constexpr PositionRecord RecordOf(LongestMatch match) {
  return match.length | PositionRecord{match.distance} << 8;
}
constexpr LongestMatch MatchOf(PositionRecord record) {
  return {static_cast<std::uint8_t>(record), static_cast<std::uint16_t>(record >> 8)};
}

// The records come in blocks of kRecordBlock positions, counted from the
// first, which the parse weighs one at a time. Where every position of a
// block has the same match of kMaxMatch bytes (in long runs of one byte and
// in periodic data), the search notes that match for the block instead of
// writing its records: their memory is not touched unless the parse weighs
// the block, which writes them first. On such inputs the parse passes over
// most blocks, so most of the table is never touched at all.
inline constexpr std::size_t kRecordBlock = 4096;

struct PositionTable {
  std::span<PositionRecord> records;
  // Per block, the match record that each of its positions has, where its
  // records are not written; 0 where they are (a shared match is never
  // empty). Blocks past its end (all of them where it is left empty, and
  // the empty one at the end of data that fills its last block) have their
  // records written.
  std::span<PositionRecord> shared;

  PositionRecord SharedMatch(std::size_t block) const { return block < shared.size() ? shared[block] : 0; }
  // Where the block of position p shares a match, its record holds it.
  PositionRecord MatchRecordAt(std::size_t p) const {
    const PositionRecord match = SharedMatch(p / kRecordBlock);
    return match != 0 ? match : records[p] & kMatchPart;
  }
};

// The data behind the window's initial zeros, so that every distance reads
// real bytes, and kSlack bytes after it, so that comparisons read whole
// words.
class SearchText {
 public:
  static constexpr std::size_t kSlack = 8;
  // The margins of a file read to be searched where it was read.
  static constexpr Margins kMargins{payload::kWindowSize, kSlack};

  // Copies data.
  explicit SearchText(std::span<const std::uint8_t> data);
  // Takes over the memory of a file read with kMargins, so that a file's
  // bytes are written once, by the read.
  explicit SearchText(FileBytes&& read);
  static constexpr std::size_t BytesFor(std::size_t dataSize) {
    return payload::kWindowSize + dataSize + kSlack;
  }
  std::size_t DataSize() const { return dataSize_; }
  const std::uint8_t* Bytes() const { return bytes_.get(); }
  std::span<const std::uint8_t> Data() const { return {bytes_.get() + payload::kWindowSize, dataSize_}; }

 private:
  // Writes the window's zeros and the slack around the data.
  void ZeroMargins();

  std::size_t dataSize_;
  LargeArray<std::uint8_t> bytes_;
};

class BinaryTreeFinder;
class WindowChains;

// Searches ranges of one text, keeping its tables from one range to the next.
class MatchFinder {
 public:
  explicit MatchFinder(const SearchText& text);
  ~MatchFinder();
  MatchFinder(MatchFinder&&) noexcept;

  // Writes the longest matches of data positions first..last - 1 into the
  // table: into records[first..last - 1], or, for a block that lies wholly
  // in the range and whose positions all share one match of kMaxMatch
  // bytes, into its shared entry alone. Each range is searched on its own,
  // with the same result as a search of the whole data, so that several
  // finders may search ranges of one text at once.
  void FindLongestMatches(std::size_t first, std::size_t last, const PositionTable& table);

 private:
  const SearchText& text_;
  std::unique_ptr<BinaryTreeFinder> tree_;
  std::unique_ptr<WindowChains> chains_;
};

}  // namespace qzpack
