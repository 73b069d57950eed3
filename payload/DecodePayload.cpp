#include "payload/DecodePayload.h"

#include <algorithm>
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

// The output buffer keeps the window in front of the block being filled:
// [the 16,384 bytes before the block | the block | overflow of the last
// group]. Every match then reads at a plain offset back from the write
// position, never across an edge; when a block has been handed over, the
// buffer moves down by one block and the block just handed over becomes the
// window. The overflow has room for one whole group plus the bytes a wide
// copy writes beyond its item.
constexpr std::size_t kBlockStart = kWindowSize;
constexpr std::size_t kOutputSize = kBlockStart + kBlockSize + kMaxGroupOutput + 2 * kWideCopy;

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
// bytes the match itself writes, or reaching a whole window back. Copies of kWideCopy bytes in order
// stay exact for any distance of at least kWideCopy; shorter distances repeat
// a pattern.
void CopyLongMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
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

  void Run() {
    Start();
    do {
      DecodeGroup();
      if (read_ > inputEnd_) throw PayloadDamaged();
      RefillInput();
      FlushOutput();
    } while (produced_ < declared_);
    if (flushed_ < declared_) sink_.WriteBuffer(state_->output + kBlockStart, declared_ - flushed_);
  }

 private:
  void Start() {
    std::memset(state_->input, 0, sizeof state_->input);
    std::memset(state_->output, 0, sizeof state_->output);
    inputEnd_ = source_.Read(state_->input, kInputSize);
    if (inputEnd_ < sizeof kSignature || std::memcmp(state_->input, kSignature, sizeof kSignature) != 0)
      throw PayloadDamaged();
    const std::uint8_t* size = state_->input + kDecodedSizeOffset;
    declared_ = size[0] | size[1] << 8 | size[2] << 16;
    read_ = kHeaderSize;
    write_ = kBlockStart;
  }

  // One flag byte and its eight items. Literals that follow one another lie
  // side by side in the input, so each run of them becomes one wide copy,
  // and each match one more (a separate path only for long or overlapping
  // ones); a wide copy writes beyond its item bytes that the next copy
  // overwrites. The loop runs once per match, found by counting the flag's
  // leading zero bits (its literals) rather than testing bit by bit: the flag
  // bits follow no pattern a processor could predict.
  void DecodeGroup() {
    const std::uint8_t* in = state_->input;
    std::uint8_t* out = state_->output;
    std::size_t read = read_;
    std::size_t write = write_;
    const unsigned flags = in[read++];
    const unsigned trailingLiterals = std::countr_zero(flags | 1u << kItemsPerGroup);
    for (std::uint32_t bits = flags << 24; bits != 0;) {
      const unsigned literals = std::countl_zero(bits);
      CopyWide(out + write, in + read);
      write += literals;
      read += literals;
      // B1 B2 as one little-endian word: the distance is its upper 12 bits.
      std::uint16_t word;
      std::memcpy(&word, in + read, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = std::uint16_t(word << 8 | word >> 8);
      const std::size_t length = kMatchLengths[word & 0x0F];
      const std::size_t distance = word >> 4u;  // 0 (a whole window back) takes the long path
      if ((length > kWideCopy) | (length > distance)) [[unlikely]]
        CopyLongMatch(out + write, distance == 0 ? kWindowSize : distance, length);
      else
        CopyWide(out + write, out + write - distance);
      read += 2;
      write += length;
      bits <<= literals + 1;
    }
    CopyWide(out + write, in + read);
    write += trailingLiterals;
    read += trailingLiterals;
    produced_ += write - write_;
    read_ = read;
    write_ = write;
  }

  // Keeps the unread bytes in the lower half and reads the next block of the
  // container into the upper half. inputEnd_ marks where the container's
  // bytes end; once a read came back short, the stream has ended.
  void RefillInput() {
    if (read_ < kBlockSize) return;
    std::memcpy(state_->input, state_->input + kBlockSize, kBlockSize);
    read_ -= kBlockSize;
    const bool ended = inputEnd_ < kInputSize;
    inputEnd_ -= kBlockSize;
    const std::size_t got = source_.Read(state_->input + kBlockSize, kBlockSize);
    if (!ended) inputEnd_ += got;
  }

  // Hands over a completed block, cut at the declared size, and moves the
  // buffer down so that the block becomes the window.
  void FlushOutput() {
    if (write_ < kBlockStart + kBlockSize) return;
    const std::size_t count = std::min<std::size_t>(kBlockSize, declared_ - flushed_);
    sink_.WriteBuffer(state_->output + kBlockStart, count);
    flushed_ += count;
    std::memmove(state_->output, state_->output + kBlockSize, write_ - kBlockSize);
    write_ -= kBlockSize;
  }

  platform::TStream& source_;
  platform::TStream& sink_;
  std::unique_ptr<DecoderState> state_ = std::make_unique<DecoderState>();
  std::size_t inputEnd_ = 0;  // bytes of the container in the input buffer
  std::size_t read_ = 0;
  std::size_t write_ = 0;  // output buffer position of the next byte
  std::uint64_t produced_ = 0;
  std::uint64_t flushed_ = 0;  // bytes handed to the sink
  std::uint64_t declared_ = 0;
};

}  // namespace

void DecodePayload(platform::TStream& source, platform::TStream& sink) {
  Decoder(source, sink).Run();
}

}  // namespace payload
