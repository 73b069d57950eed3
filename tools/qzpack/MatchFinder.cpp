#include "tools/qzpack/MatchFinder.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "payload/Container.h"

namespace qzpack {
namespace {

using payload::kMaxDistance;
using payload::kMaxMatch;
using payload::kMinMatch;
using payload::kWindowSize;

// The previous kMaxDistance positions, as a ring of tree nodes.
constexpr std::size_t kTreeSize = 4096;
constexpr std::size_t kTreeMask = kTreeSize - 1;
static_assert(kTreeSize > kMaxDistance);

constexpr unsigned kHashBits = 14;

std::uint32_t HashOfThree(const std::uint8_t* bytes) {
  std::uint32_t key = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  return (key * 2654435761u) >> (32 - kHashBits);
}

static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest");

// How far a and b agree, from length bytes on and up to limit.
unsigned ExtendMatch(const std::uint8_t* a, const std::uint8_t* b, unsigned length, unsigned limit) {
  while (length < limit) {
    std::uint64_t wordA, wordB;
    std::memcpy(&wordA, a + length, sizeof wordA);
    std::memcpy(&wordB, b + length, sizeof wordB);
    if (const std::uint64_t differ = wordA ^ wordB)
      return std::min(limit, length + static_cast<unsigned>(std::countr_zero(differ)) / 8);
    length += sizeof wordA;
  }
  return limit;
}

}  // namespace

// A binary-tree match finder: for each hash of the first three bytes, the
// positions of the last kMaxDistance are kept as a binary search tree of
// their suffixes (compared up to kMaxMatch bytes), newest at the root, each
// node older than its parent. The search for a new position walks down
// towards its place, which passes both of its neighbours in suffix order and
// so the longest match, and re-roots the tree at the new position on the
// way. A node older than the window ends the walk: everything below it is
// older still. Without a depth limit the result is exact, and of the
// positions that match as long the walk meets the newest first, so the
// distance is the nearest: what the tree's shape does not change, which
// lets runs be passed without walking.
class BinaryTreeFinder {
 public:
  // Nothing is written here: the tables are first touched by the thread
  // that searches with them, when Restart clears the heads.
  BinaryTreeFinder(const std::uint8_t* text, std::size_t end) : text_(text), end_(end) {}

  // Forgets every position inserted. Only the heads need clearing: a node's
  // links are both set when it is inserted, before anything reads them.
  void Restart() {
    std::fill(std::begin(heads_), std::end(heads_), kNoNode);
    fullMatch_ = kNoNode;
  }

  // Where position cur, just inserted, matched the position before it for
  // kMaxMatch bytes, cur starts a run of one byte: passes the positions
  // after it, before `until`, whose matches reach no further than the run,
  // and returns the last position passed (cur if none). Each of them would
  // find the one before it at the root, equal as far as matches reach, and
  // take its place with its links: the last takes cur's. Their longest
  // match is kMaxMatch bytes one byte back, as near as a match can be.
  std::uint32_t PassRun(std::uint32_t cur, std::uint32_t until) {
    if (fullMatch_ != cur - 1) return cur;
    const std::uint8_t byte = text_[cur];
    std::uint32_t last = cur;
    for (const std::uint8_t* reach = text_ + cur + kMaxMatch; last + 1 < until && *reach == byte; ++reach)
      ++last;
    if (last == cur) return cur;
    heads_[HashOfThree(text_ + cur)] = last;
    smaller_[last & kTreeMask] = smaller_[cur & kTreeMask];
    greater_[last & kTreeMask] = greater_[cur & kTreeMask];
    fullMatch_ = last - 1;
    return last;
  }

  // Inserts position cur (at least kMinMatch bytes before the end) and
  // returns its longest match among the positions inserted before it.
  LongestMatch InsertAndFind(std::uint32_t cur) {
    const std::uint8_t* current = text_ + cur;
    const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, end_ - cur));
    std::uint32_t& head = heads_[HashOfThree(current)];
    std::uint32_t candidate = head;
    head = cur;
    // Where the previous position agreed with a candidate for all kMaxMatch
    // bytes, this one agrees with the candidate's successor for kMaxMatch - 1
    // of them, and for all if one more byte does: on runs and periodic data
    // that is where the walk ends, and it needs no comparison there.
    const std::uint32_t knownFull =
        fullMatch_ != kNoNode &&
                (limit < kMaxMatch || current[kMaxMatch - 1] == text_[fullMatch_ + kMaxMatch])
            ? fullMatch_ + 1
            : kNoNode;
    fullMatch_ = kNoNode;

    std::uint32_t* smallerLink = &smaller_[cur & kTreeMask];
    std::uint32_t* greaterLink = &greater_[cur & kTreeMask];
    unsigned smallerLength = 0, greaterLength = 0;
    unsigned best = 0;
    std::uint32_t bestDistance = 0;
    for (;;) {
      const std::uint32_t distance = cur - candidate;
      if (distance > kMaxDistance) {
        *smallerLink = *greaterLink = kNoNode;
        break;
      }
      const std::uint8_t* past = text_ + candidate;
      const unsigned length = candidate == knownFull
                                  ? limit
                                  : ExtendMatch(past, current, std::min(smallerLength, greaterLength), limit);
      if (length > best) {
        best = length;
        bestDistance = distance;
      }
      const std::size_t slot = candidate & kTreeMask;
      if (length == limit) {
        // Equal as far as matches reach: the new position replaces the old.
        *smallerLink = smaller_[slot];
        *greaterLink = greater_[slot];
        if (limit == kMaxMatch) fullMatch_ = candidate;
        break;
      }
      if (past[length] < current[length]) {
        *smallerLink = candidate;
        smallerLink = &greater_[slot];
        candidate = *smallerLink;
        smallerLength = length;
      } else {
        *greaterLink = candidate;
        greaterLink = &smaller_[slot];
        candidate = *greaterLink;
        greaterLength = length;
      }
    }
    if (best < kMinMatch) return {};
    // Agreeing up to the end of the data allows every length.
    if (best == end_ - cur) best = kMaxMatch;
    return {static_cast<std::uint8_t>(best), static_cast<std::uint16_t>(bestDistance)};
  }

 private:
  // Position 0 is never inserted and lies more than kMaxDistance before every
  // inserted position, so it serves as the empty link.
  static constexpr std::uint32_t kNoNode = 0;

  const std::uint8_t* text_;
  std::size_t end_;
  std::uint32_t fullMatch_ =
      kNoNode;  // the candidate of the previous position, if it agreed for kMaxMatch bytes
  std::uint32_t heads_[std::size_t{1} << kHashBits];
  std::uint32_t smaller_[kTreeSize];
  std::uint32_t greater_[kTreeSize];
};

// Where every match runs kMaxMatch bytes (repetitive data, long after it
// starts), the longest match is at the newest position whose next kMaxMatch
// bytes equal those of the current one: the positions of the last
// kMaxDistance are kept in chains by a hash of their next kMaxMatch bytes,
// kept rolling from one position to the next, newest first. Positions are
// confirmed by their whole hash and their bytes; the one after the previous
// position's match, equal but for one byte, by that byte.
class WindowChains {
 public:
  explicit WindowChains(const std::uint8_t* text) : text_(text) {}

  // Chains positions from..to - 1, which all lie kMaxMatch bytes or more
  // before the end, and makes ready for position `to`.
  void Start(std::uint32_t from, std::uint32_t to) {
    std::fill(std::begin(heads_), std::end(heads_), kNoPosition);
    rolling_ = 0;
    for (unsigned i = 0; i < kMaxMatch; ++i) rolling_ = rolling_ * kBase + text_[from + i];
    for (std::uint32_t p = from; p < to; ++p) Insert(p, rolling_);
    previous_ = kNoPosition;
  }

  // Chains the positions from cur on (cur the one after the last chained),
  // before until and kMaxMatch bytes or more before the end, as long as
  // each has a position within kMaxDistance whose next kMaxMatch bytes equal
  // its own, and calls found(position, distance) with the newest one's
  // distance. Returns the first position that has none, or until.
  template <typename Found>
  std::uint32_t ChainWhileFound(std::uint32_t cur, std::uint32_t until, Found found) {
    // Kept in locals, which the records that found writes cannot alias.
    std::uint64_t rolling = rolling_;
    std::uint32_t previous = previous_;
    for (; cur < until; ++cur) {
      const std::uint64_t hash = rolling;
      const std::uint32_t knownEqual =
          previous != kNoPosition && text_[cur + kMaxMatch - 1] == text_[previous + kMaxMatch] ? previous + 1
                                                                                               : kNoPosition;
      std::uint32_t match = kNoPosition;
      for (std::uint32_t candidate = heads_[Slot(hash)]; cur - candidate <= kMaxDistance;
           candidate = next_[candidate & kTreeMask]) {
        if (hashes_[candidate & kTreeMask] == hash &&
            (candidate == knownEqual || std::memcmp(text_ + candidate, text_ + cur, kMaxMatch) == 0)) {
          match = candidate;
          break;
        }
      }
      if (match == kNoPosition) break;
      Insert(cur, rolling);
      found(cur, cur - match);
      previous = match;
    }
    rolling_ = rolling;
    previous_ = previous;
    return cur;
  }

 private:
  static constexpr std::uint32_t kNoPosition = 0;  // as the tree's empty link
  static constexpr unsigned kSlotBits = 13;
  static constexpr std::uint64_t kBase = 0x100000001B3;
  static constexpr std::uint64_t kOldestWeight = [] {
    std::uint64_t weight = 1;
    for (unsigned i = 1; i < kMaxMatch; ++i) weight *= kBase;
    return weight;
  }();

  static std::size_t Slot(std::uint64_t hash) { return (hash * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits); }

  // Chains position p, whose hash rolling holds, and rolls it on to p + 1.
  void Insert(std::uint32_t p, std::uint64_t& rolling) {
    std::uint32_t& head = heads_[Slot(rolling)];
    next_[p & kTreeMask] = head;
    hashes_[p & kTreeMask] = rolling;
    head = p;
    rolling = (rolling - text_[p] * kOldestWeight) * kBase + text_[p + kMaxMatch];
  }

  const std::uint8_t* text_;
  std::uint64_t rolling_ = 0;
  std::uint32_t previous_ = kNoPosition;  // where the last position's match was, if it had one
  std::uint32_t heads_[std::size_t{1} << kSlotBits];
  std::uint32_t next_[kTreeSize];
  std::uint64_t hashes_[kTreeSize];
};

namespace {

// Writes the records of one range, position by position from its first,
// and holds back each stretch of equal records of kMaxMatch bytes until it
// ends: the blocks that lie wholly in it get their shared entry instead.
class RecordWriter {
 public:
  explicit RecordWriter(const PositionTable& table) : table_(table) {}
  ~RecordWriter() { Flush(); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Positions from..to - 1, each following the last written, get record.
  void Fill(std::size_t from, std::size_t to, PositionRecord record) {
    if (stretchStart_ != stretchEnd_ && record == stretch_ && from == stretchEnd_) {
      stretchEnd_ = to;
      return;
    }
    Flush();
    if (MatchOf(record).length == kMaxMatch && !table_.shared.empty()) {
      stretch_ = record;
      stretchStart_ = from;
      stretchEnd_ = to;
    } else {
      std::fill(table_.records.begin() + from, table_.records.begin() + to, record);
    }
  }
  void Put(std::size_t p, PositionRecord record) { Fill(p, p + 1, record); }

 private:
  void Flush() {
    if (stretchStart_ == stretchEnd_) return;
    const std::size_t firstBlock = (stretchStart_ + kRecordBlock - 1) / kRecordBlock;
    const std::size_t endBlock = stretchEnd_ / kRecordBlock;
    if (firstBlock >= endBlock) {
      Write(stretchStart_, stretchEnd_);
    } else {
      Write(stretchStart_, firstBlock * kRecordBlock);
      std::fill(&table_.shared[firstBlock], &table_.shared[endBlock - 1] + 1, stretch_);
      Write(endBlock * kRecordBlock, stretchEnd_);
    }
    stretchStart_ = stretchEnd_ = 0;
  }
  void Write(std::size_t from, std::size_t to) {
    std::fill(table_.records.begin() + from, table_.records.begin() + to, stretch_);
  }

  const PositionTable& table_;
  PositionRecord stretch_ = 0;
  std::size_t stretchStart_ = 0, stretchEnd_ = 0;  // equal while no stretch is held
};

// The last positions, too short for the tree's three-byte hash, match when
// some distance agrees with all the bytes left.
LongestMatch FindMatchToEnd(const std::uint8_t* text, std::size_t cur, std::size_t end) {
  const std::size_t left = end - cur;
  for (std::size_t distance = 1; distance <= kMaxDistance; ++distance) {
    if (std::memcmp(text + cur, text + cur - distance, left) == 0)
      return {static_cast<std::uint8_t>(kMaxMatch), static_cast<std::uint16_t>(distance)};
  }
  return {};
}

// Distance code 0 reaches exactly kWindowSize back: one candidate per
// position, whose run of agreeing bytes is counted from the end backwards.
// A run longer than kMaxMatch counts no further, so for positions first..last
// the count may start kMaxMatch positions after last.
// A shared match is kMaxMatch bytes long, so no block sharing one is read.
void AddWindowDistanceMatches(const std::uint8_t* text, std::size_t first, std::size_t last,
                              const PositionTable& table) {
  const std::span<PositionRecord> records = table.records;
  const std::size_t start = std::min(records.size(), last + kMaxMatch);
  unsigned run = start == records.size() ? kMaxMatch : 0;  // past the end every byte agrees
  for (std::size_t p = start; p-- > first;) {
    const std::uint8_t* at = text + kWindowSize + p;
    run = at[0] == at[-static_cast<std::ptrdiff_t>(kWindowSize)] ? std::min(run + 1, kMaxMatch) : 0;
    if (p < last && run >= kMinMatch && table.SharedMatch(p / kRecordBlock) == 0 &&
        run > MatchOf(records[p]).length)
      records[p] = RecordOf({static_cast<std::uint8_t>(run), 0});
  }
}

}  // namespace

SearchText::SearchText(std::span<const std::uint8_t> data)
    : dataSize_(data.size()), bytes_(MakeLargeArray<std::uint8_t>(BytesFor(data.size()))) {
  std::copy(data.begin(), data.end(), bytes_.get() + kWindowSize);
  ZeroMargins();
}

SearchText::SearchText(FileBytes&& read) : dataSize_(read.size), bytes_(std::move(read.memory)) {
  if (read.margins != kMargins) throw std::invalid_argument("the file was read without the search's margins");
  ZeroMargins();
}

void SearchText::ZeroMargins() {
  std::fill_n(bytes_.get(), kWindowSize, 0);
  std::fill_n(bytes_.get() + kWindowSize + dataSize_, kSlack, 0);
}

MatchFinder::MatchFinder(const SearchText& text)
    : text_(text),
      tree_(std::make_unique<BinaryTreeFinder>(text.Bytes(), kWindowSize + text.DataSize())),
      chains_(std::make_unique<WindowChains>(text.Bytes())) {}

MatchFinder::~MatchFinder() = default;
MatchFinder::MatchFinder(MatchFinder&&) noexcept = default;

// The search starts by the window chains of the kMaxDistance positions
// before first, which is as far back as a match of the first position
// reaches, and goes on by them as long as they find a match of kMaxMatch
// bytes; where they find none, the tree starts empty kTreeSize positions
// back. After kTreeSize positions in a row whose matches all ran kMaxMatch
// bytes the search goes back to the chains. A range that starts on a run of
// one byte starts with the tree, which passes the run in one step.
void MatchFinder::FindLongestMatches(std::size_t first, std::size_t last, const PositionTable& table) {
  const std::uint8_t* bytes = text_.Bytes();
  const std::size_t end = kWindowSize + text_.DataSize();
  const std::size_t start = kWindowSize + first, stop = kWindowSize + last;
  // Runs and chains are used only where every match is kMaxMatch bytes long.
  const std::size_t fullUntil = std::min(stop, end - std::min(end, std::size_t{kMaxMatch}));
  tree_->Restart();
  std::size_t fullInARow = 0;
  bool chained = start < fullUntil && std::memcmp(bytes + start - 1, bytes + start, kMaxMatch) != 0;
  if (chained)
    chains_->Start(static_cast<std::uint32_t>(start - kMaxDistance), static_cast<std::uint32_t>(start));
  std::optional<RecordWriter> writer(std::in_place, table);
  for (std::size_t cur = chained ? start : start - kTreeSize; cur < stop; ++cur) {
    if (chained) {
      cur = chains_->ChainWhileFound(
          static_cast<std::uint32_t>(cur), static_cast<std::uint32_t>(fullUntil),
          [&](std::size_t p, std::uint32_t distance) {
            if (p >= start)
              writer->Put(p - kWindowSize, RecordOf({kMaxMatch, static_cast<std::uint16_t>(distance)}));
          });
      if (cur >= stop) break;
      chained = false;
      fullInARow = 0;
      tree_->Restart();
      for (std::size_t p = cur - kTreeSize; p < cur; ++p) tree_->InsertAndFind(static_cast<std::uint32_t>(p));
    }
    const auto position = static_cast<std::uint32_t>(cur);
    const LongestMatch found =
        end - cur >= kMinMatch ? tree_->InsertAndFind(position) : FindMatchToEnd(bytes, cur, end);
    if (cur >= start) writer->Put(cur - kWindowSize, RecordOf(found));
    if (found.length != kMaxMatch || cur >= fullUntil) {
      fullInARow = 0;
      continue;
    }
    std::size_t fullLast = cur;
    if (found.distance == 1) {
      fullLast = tree_->PassRun(position, static_cast<std::uint32_t>(fullUntil));
      const std::size_t from = std::max(cur + 1, start);
      if (fullLast >= from) writer->Fill(from - kWindowSize, fullLast + 1 - kWindowSize, RecordOf(found));
    }
    fullInARow += fullLast - cur + 1;
    cur = fullLast;
    if (fullInARow >= kTreeSize && cur + 1 < fullUntil) {
      chains_->Start(static_cast<std::uint32_t>(cur + 1 - kMaxDistance), static_cast<std::uint32_t>(cur + 1));
      chained = true;
    }
  }
  writer.reset();  // writes what it holds back
  AddWindowDistanceMatches(bytes, first, last, table);
}

}  // namespace qzpack
