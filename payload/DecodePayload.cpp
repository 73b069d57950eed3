#include "payload/DecodePayload.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "payload/Container.h"

namespace payload {
namespace {

constexpr std::size_t kBlockSize = 16384;  // sink blocks, source reads after the first
constexpr std::size_t kFirstRead = 2 * kBlockSize;
constexpr std::size_t kWideCopy = 16;
constexpr std::size_t kMaxGroupOutput = kItemsPerGroup * kMaxMatch;

// For each flag byte: the number of literals before each of its matches and
// after the last one, four bits each from the lowest, and its number of
// matches in the top four bits.
constexpr auto kLiteralRuns = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned flags = 0; flags < 256; ++flags) {
    std::uint64_t runs = 0;
    unsigned shift = 0, literals = 0, matches = 0;
    for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
      if (!(flags & bit)) {
        ++literals;
        continue;
      }
      runs |= std::uint64_t{literals} << shift;
      shift += 4, literals = 0, ++matches;
    }
    table[flags] = runs | std::uint64_t{literals} << shift | std::uint64_t{matches} << 60;
  }
  return table;
}();

// Both buffers hold several blocks, so that the bytes still needed move to
// the front only once every kBlocksPerMove blocks instead of after each.
constexpr std::size_t kBlocksPerMove = 4;

// The output buffer keeps the window in front of the block being filled:
// [the 16,384 bytes before the first block | kBlocksPerMove blocks |
// overflow of the last group]. Every match then reads at a plain offset
// back from the write position, never across an edge, and each completed
// block is handed to the sink where it lies. When the last block has been
// handed over, it moves to the front as the window, with the overflow
// behind it. The overflow has room for one whole group plus the bytes a
// wide copy writes beyond its item.
constexpr std::size_t kFirstBlock = kWindowSize;
constexpr std::size_t kBlocksEnd = kFirstBlock + kBlocksPerMove * kBlockSize;
constexpr std::size_t kOutputSize = kBlocksEnd + kMaxGroupOutput + 2 * kWideCopy;

// The input buffer takes the first read and kBlocksPerMove - 1 more blocks.
// A block is read once the decoder is a block past the previous read's
// start, so at least a block's worth of the container lies ahead of every
// group, and the group's reads stay inside the buffer.
constexpr std::size_t kInputSize = kFirstRead + (kBlocksPerMove - 1) * kBlockSize;

struct DecoderState {
  std::uint8_t input[kInputSize];
  alignas(64) std::uint8_t output[kOutputSize];
};

// Moves kWideCopy bytes through a register: source and destination may overlap.
inline void CopyWide(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[kWideCopy];
  std::memcpy(chunk, from, kWideCopy);
  std::memcpy(to, chunk, kWideCopy);
}

// The matches that one wide copy cannot serve: longer than a copy, reading
// bytes the match itself writes, or reaching a whole window back. Copies of
// kWideCopy bytes in order stay exact for any distance of at least
// kWideCopy; shorter distances repeat a pattern.
void CopyLongMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  if (distance == 0) distance = kWindowSize;
  const std::uint8_t* from = to - distance;
  if (distance >= kWideCopy) {
    for (std::size_t i = 0; i < length; i += kWideCopy) CopyWide(to + i, from + i);
  } else if (distance == 1) {
    std::memset(to, from[0], length);
  } else {
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

// For each length code, the least distance at which one wide copy serves
// the match: its length, or beyond every distance for lengths longer than
// a copy. Distance 0 always falls below, so one compare picks the path.
constexpr auto kWideCopyFrom = [] {
  std::array<std::uint16_t, 16> table{};
  for (std::size_t code = 0; code < 16; ++code)
    table[code] = kMatchLengths[code] > kWideCopy ? kMaxDistance + 1 : kMatchLengths[code];
  return table;
}();

class Decoder {
 public:
  Decoder(platform::TStream& source, platform::TStream& sink) : source_(source), sink_(sink) {}

  // The positions and counts stay in locals for the whole decode; only the
  // rare refills, hand-overs and the end leave the loop, each behind one of
  // two compares per group.
  void Run() {
    const std::uint8_t* in = state_->input;
    std::uint8_t* out = state_->output;
    std::size_t read = Start();
    std::size_t write = kFirstBlock;
    // The write position at which the declared size is reached.
    std::uint64_t stop = declared_ + kFirstBlock;
    std::size_t readLimit = ReadLimit();
    std::uint64_t writeLimit = WriteLimit(stop);
    std::uint64_t runs = kLiteralRuns[in[read]];
    for (;;) {
      // Where the next group starts follows from the flag byte alone, so its
      // flag byte is fetched before this group's items are decoded.
      const std::size_t next = read + 1 + kItemsPerGroup + (runs >> 60);
      const std::uint64_t nextRuns = kLiteralRuns[in[next]];
      write = DecodeGroup(in + read + 1, out, write, runs);
      read = next;
      runs = nextRuns;
      if (read >= readLimit) [[unlikely]] {
        if (read > inputEnd_) throw PayloadDamaged();
        read = RefillInput(read);
        readLimit = ReadLimit();
      }
      // The end is tested after each whole group; a block that group
      // completed is handed over first, cut at the declared size.
      if (write >= writeLimit) [[unlikely]] {
        const bool done = write >= stop;
        if (write >= BlockEnd()) {
          const std::size_t moved = FlushBlock(write);
          write -= moved;
          stop -= moved;
        }
        if (done) break;
        writeLimit = WriteLimit(stop);
      }
    }
    if (flushed_ < declared_) sink_.WriteBuffer(out + blockStart_, declared_ - flushed_);
  }

 private:
  // Reads the first block, checks the signature and takes the declared size;
  // returns the read position of the first flag byte.
  std::size_t Start() {
    std::memset(state_->input, 0, sizeof state_->input);
    std::memset(state_->output, 0, sizeof state_->output);
    inputEnd_ = source_.Read(state_->input, kFirstRead);
    if (inputEnd_ < sizeof kSignature || std::memcmp(state_->input, kSignature, sizeof kSignature) != 0)
      throw PayloadDamaged();
    declared_ = ReadSizeField(state_->input + kDecodedSizeOffset);
    return kHeaderSize;
  }

  // The read position at which the loop must stop: the next refill, or a
  // byte past the end of the container.
  std::size_t ReadLimit() const { return std::min(refillAt_, inputEnd_ + 1); }

  // The write position at which the loop must stop: the end of the block
  // being filled, or the declared size.
  std::size_t BlockEnd() const { return blockStart_ + kBlockSize; }
  std::uint64_t WriteLimit(std::uint64_t stop) const { return std::min<std::uint64_t>(stop, BlockEnd()); }

  // One flag byte and its eight items. Literals that follow one another lie
  // side by side in the input, so each run of them becomes one wide copy,
  // and each match one more (a separate path only for long or overlapping
  // ones); a wide copy writes beyond its item bytes that the next copy
  // overwrites. A table gives the runs of literals of each flag byte, so
  // the loop runs once per match and tests no flag bit: those follow no
  // pattern a processor could predict.
  static std::size_t DecodeGroup(const std::uint8_t* items, std::uint8_t* out, std::size_t write,
                                 std::uint64_t runs) {
    std::uint8_t* to = out + write;
    for (std::size_t matches = runs >> 60; matches != 0; --matches, runs >>= 4) {
      const std::size_t literals = runs & 0x0F;
      CopyWide(to, items);
      to += literals;
      items += literals;
      // B1 B2 as one little-endian word: the distance is its upper 12 bits.
      std::uint16_t word;
      std::memcpy(&word, items, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = std::uint16_t(word << 8 | word >> 8);
      const unsigned code = word & 0x0Fu;
      const std::size_t distance = word >> 4u;
      if (distance < kWideCopyFrom[code]) [[unlikely]]
        CopyLongMatch(to, distance, kMatchLengths[code]);
      else
        CopyWide(to, to - distance);
      items += 2;
      to += kMatchLengths[code];
    }
    CopyWide(to, items);
    return std::size_t(to - out) + (runs & 0x0F);
  }

  // Reads the next block of the container behind the last one; when the
  // buffer has no room left for it, the block being decoded moves to the
  // front first. inputEnd_ marks where the container's bytes end; once a
  // read came back short, the stream has ended. Returns the read position.
  std::size_t RefillInput(std::size_t read) {
    std::size_t blockAt = refillAt_ + kBlockSize;
    if (blockAt + kBlockSize > kInputSize) {
      std::memmove(state_->input, state_->input + refillAt_, kBlockSize);
      read -= refillAt_;
      inputEnd_ -= refillAt_;
      blockAt -= refillAt_;
      refillAt_ = 0;
    }
    const bool ended = inputEnd_ < blockAt;
    const std::size_t got = source_.Read(state_->input + blockAt, kBlockSize);
    if (!ended) inputEnd_ += got;
    refillAt_ += kBlockSize;
    return read;
  }

  // Hands over the completed block, cut at the declared size. After the last
  // block of the buffer, moves that block and the overflow behind it to the
  // front, so that the block becomes the window; returns by how many bytes
  // the positions moved down.
  std::size_t FlushBlock(std::size_t write) {
    const std::size_t count = std::min<std::size_t>(kBlockSize, declared_ - flushed_);
    sink_.WriteBuffer(state_->output + blockStart_, count);
    flushed_ += count;
    blockStart_ += kBlockSize;
    if (blockStart_ < kBlocksEnd) return 0;
    constexpr std::size_t moved = kBlocksEnd - kFirstBlock;
    std::memmove(state_->output, state_->output + moved, write - moved);
    blockStart_ = kFirstBlock;
    return moved;
  }

  platform::TStream& source_;
  platform::TStream& sink_;
  std::unique_ptr<DecoderState> state_ = std::make_unique_for_overwrite<DecoderState>();  // zeroed by Start
  std::size_t inputEnd_ = 0;              // where the container's bytes in the input buffer end
  std::size_t refillAt_ = kBlockSize;     // the read position that triggers the next read
  std::size_t blockStart_ = kFirstBlock;  // the output block being filled
  std::uint64_t flushed_ = 0;             // bytes handed to the sink
  std::uint64_t declared_ = 0;
};

}  // namespace

void DecodePayload(platform::TStream& source, platform::TStream& sink) {
  Decoder(source, sink).Run();
}

}  // namespace payload
