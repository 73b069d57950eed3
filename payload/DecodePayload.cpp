#include "payload/DecodePayload.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "payload/Container.h"

namespace payload {
namespace {

constexpr std::size_t kBlockSize = 16384;           // sink blocks, source refills
constexpr std::size_t kInputSize = 2 * kBlockSize;  // the first read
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

// The output buffer keeps the window in front of the block being filled:
// [the 16,384 bytes before the block | the block | overflow of the last
// group]. Every match then reads at a plain offset back from the write
// position, never across an edge; when a block has been handed over, the
// buffer moves down by one block and the block just handed over becomes the
// window. The overflow has room for one whole group plus the bytes a wide
// copy writes beyond its item.
constexpr std::size_t kBlockStart = kWindowSize;
constexpr std::size_t kBlockEnd = kBlockStart + kBlockSize;
constexpr std::size_t kOutputSize = kBlockEnd + kMaxGroupOutput + 2 * kWideCopy;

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

class Decoder {
 public:
  Decoder(platform::TStream& source, platform::TStream& sink) : source_(source), sink_(sink) {}

  // The positions and counts stay in locals for the whole decode; only the
  // rare refills and hand-overs leave the loop.
  void Run() {
    const std::uint8_t* in = state_->input;
    std::uint8_t* out = state_->output;
    std::size_t read = Start();
    std::size_t write = kBlockStart;
    // The write position at which the declared size is reached.
    std::uint64_t stop = declared_ + kBlockStart;
    std::uint64_t runs = kLiteralRuns[in[read]];
    for (;;) {
      // Where the next group starts follows from the flag byte alone, so its
      // flag byte is fetched before this group's items are decoded.
      const std::size_t next = read + 1 + kItemsPerGroup + (runs >> 60);
      const std::uint64_t nextRuns = kLiteralRuns[in[next]];
      write = DecodeGroup(in + read + 1, out, write, runs);
      read = next;
      runs = nextRuns;
      if (read > inputEnd_) [[unlikely]]
        throw PayloadDamaged();
      if (read >= kBlockSize) [[unlikely]]
        read = RefillInput(read);
      // The end is tested after each whole group; a block that group
      // completed is handed over first, cut at the declared size.
      const bool done = write >= stop;
      if (write >= kBlockEnd) [[unlikely]] {
        write = FlushBlock(write);
        stop -= kBlockSize;
      }
      if (done) break;
    }
    if (flushed_ < declared_) sink_.WriteBuffer(out + kBlockStart, declared_ - flushed_);
  }

 private:
  // Reads the first block, checks the signature and takes the declared size;
  // returns the read position of the first flag byte.
  std::size_t Start() {
    std::memset(state_->input, 0, sizeof state_->input);
    std::memset(state_->output, 0, sizeof state_->output);
    inputEnd_ = source_.Read(state_->input, kInputSize);
    if (inputEnd_ < sizeof kSignature || std::memcmp(state_->input, kSignature, sizeof kSignature) != 0)
      throw PayloadDamaged();
    declared_ = ReadSizeField(state_->input + kDecodedSizeOffset);
    return kHeaderSize;
  }

  // One flag byte and its eight items. Literals that follow one another lie
  // side by side in the input, so each run of them becomes one wide copy,
  // and each match one more (a separate path only for long or overlapping
  // ones); a wide copy writes beyond its item bytes that the next copy
  // overwrites. A table gives the runs of literals of each flag byte, so
  // the loop runs once per match and tests no flag bit: those follow no
  // pattern a processor could predict.
  static std::size_t DecodeGroup(const std::uint8_t* items, std::uint8_t* out, std::size_t write,
                                 std::uint64_t runs) {
    for (std::size_t matches = runs >> 60; matches != 0; --matches, runs >>= 4) {
      const std::size_t literals = runs & 0x0F;
      CopyWide(out + write, items);
      write += literals;
      items += literals;
      // B1 B2 as one little-endian word: the distance is its upper 12 bits.
      std::uint16_t word;
      std::memcpy(&word, items, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = std::uint16_t(word << 8 | word >> 8);
      const std::size_t length = kMatchLengths[word & 0x0F];
      const std::size_t distance = word >> 4u;  // 0 (a whole window back) takes the long path
      if ((length > kWideCopy) | (length > distance)) [[unlikely]]
        CopyLongMatch(out + write, distance, length);
      else
        CopyWide(out + write, out + write - distance);
      items += 2;
      write += length;
    }
    CopyWide(out + write, items);
    return write + (runs & 0x0F);
  }

  // Keeps the unread bytes in the lower half and reads the next block of the
  // container into the upper half. inputEnd_ marks where the container's
  // bytes end; once a read came back short, the stream has ended.
  std::size_t RefillInput(std::size_t read) {
    std::memcpy(state_->input, state_->input + kBlockSize, kBlockSize);
    const bool ended = inputEnd_ < kInputSize;
    inputEnd_ -= kBlockSize;
    const std::size_t got = source_.Read(state_->input + kBlockSize, kBlockSize);
    if (!ended) inputEnd_ += got;
    return read - kBlockSize;
  }

  // Hands over the completed block, cut at the declared size, and moves the
  // buffer down so that the block becomes the window; returns the new write
  // position.
  std::size_t FlushBlock(std::size_t write) {
    const std::size_t count = std::min<std::size_t>(kBlockSize, declared_ - flushed_);
    sink_.WriteBuffer(state_->output + kBlockStart, count);
    flushed_ += count;
    std::memmove(state_->output, state_->output + kBlockSize, write - kBlockSize);
    return write - kBlockSize;
  }

  platform::TStream& source_;
  platform::TStream& sink_;
  std::unique_ptr<DecoderState> state_ = std::make_unique_for_overwrite<DecoderState>();  // zeroed by Start
  std::size_t inputEnd_ = 0;   // bytes of the container in the input buffer
  std::uint64_t flushed_ = 0;  // bytes handed to the sink
  std::uint64_t declared_ = 0;
};

}  // namespace

void DecodePayload(platform::TStream& source, platform::TStream& sink) {
  Decoder(source, sink).Run();
}

}  // namespace payload
