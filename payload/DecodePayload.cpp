#include "payload/DecodePayload.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "payload/Container.h"

namespace payload {
namespace {

constexpr std::size_t kBlockSize = 16384;             // sink blocks, source refills
constexpr std::size_t kInputSize = 2 * kBlockSize;    // the first read
constexpr std::size_t kRingSize = 2 * kBlockSize;     // output buffer, window included
constexpr std::size_t kRingMask = kRingSize - 1;
constexpr std::size_t kMaxGroupOutput = kItemsPerGroup * kMaxMatch;
constexpr std::size_t kWideCopy = 16;
// A group writes straight on past the ring's end into this spill area and the
// spill is moved to the ring's start afterwards, so no item tests for the end.
constexpr std::size_t kRingSpill = kMaxGroupOutput + 2 * kWideCopy;

// The output buffer and the window are one ring of two sink blocks: output
// byte p lives at ring[p % kRingSize], so every block handed to the sink is
// one contiguous half, and the 16,384 bytes before the write position are
// always the window (kept intact while the other half is being filled).
struct DecoderState {
  std::uint8_t input[kInputSize];
  alignas(64) std::uint8_t ring[kRingSize + kRingSpill];
};

// Moves kWideCopy bytes through a register: source and destination may overlap.
inline void CopyWide(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[kWideCopy];
  std::memcpy(chunk, from, kWideCopy);
  std::memcpy(to, chunk, kWideCopy);
}

// The match cases that one wide copy cannot serve: longer than a copy, reading
// bytes the match itself writes, or reading across the ring's end. Copies of
// kWideCopy bytes in order stay exact for any distance of at least kWideCopy;
// shorter distances repeat a pattern, and bytes past the ring's end are taken
// from its start.
void CopyLongMatch(std::uint8_t* ring, std::size_t to, std::size_t from, std::size_t distance,
                   std::size_t length) {
  std::uint8_t* out = ring + to;
  if (from + length > kRingSize && from > to) {
    for (std::size_t i = 0; i < length; ++i) out[i] = ring[(from + i) & kRingMask];
  } else if (distance >= kWideCopy) {
    for (std::size_t i = 0; i < length; i += kWideCopy) CopyWide(out + i, ring + from + i);
  } else if (distance == 1) {
    std::memset(out, out[-1], length);
  } else {
    const std::uint8_t* back = out - distance;
    for (std::size_t i = 0; i < length; ++i) out[i] = back[i];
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
    if (flushed_ < declared_) sink_.WriteBuffer(BlockToFlush(), declared_ - flushed_);
  }

 private:
  void Start() {
    std::memset(state_->input, 0, sizeof state_->input);
    std::memset(state_->ring, 0, sizeof state_->ring);
    inputEnd_ = source_.Read(state_->input, kInputSize);
    if (inputEnd_ < sizeof kSignature || std::memcmp(state_->input, kSignature, sizeof kSignature) != 0)
      throw PayloadDamaged();
    const std::uint8_t* size = state_->input + kDecodedSizeOffset;
    declared_ = size[0] | size[1] << 8 | size[2] << 16;
    read_ = kHeaderSize;
  }

  // One flag byte and its eight items. Every item becomes one wide copy (a
  // literal from the input, a match from the ring) that advances the write
  // position by the item's length; what it writes beyond that is overwritten
  // by the next item.
  void DecodeGroup() {
    const std::uint8_t* in = state_->input;
    std::uint8_t* ring = state_->ring;
    std::size_t read = read_;
    std::size_t write = write_;
    unsigned flags = in[read++];
    for (std::size_t item = 0; item < kItemsPerGroup; ++item, flags <<= 1) {
      const bool match = flags & 0x80;
      const unsigned b1 = in[read];
      const unsigned b2 = in[read + 1];
      std::size_t distance = b2 << 4 | b1 >> 4;
      if (distance == 0) distance = kWindowSize;
      const std::size_t length = match ? kMatchLengths[b1 & 0x0F] : 1;
      // A distance past the write position reaches into the ring's upper end.
      std::size_t from = write - distance;
      if (distance > write) from += kRingSize;
      if (match && (length > kWideCopy || length > distance || (from > write && from + length > kRingSize)))
        CopyLongMatch(ring, write, from, distance, length);
      else
        CopyWide(ring + write, match ? ring + from : in + read);
      read += match ? 2 : 1;
      write += length;
    }
    produced_ += write - write_;
    if (write >= kRingSize) {
      std::memcpy(ring, ring + kRingSize, write - kRingSize);
      write -= kRingSize;
    }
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

  // Hands over a completed block, cut at the declared size.
  void FlushOutput() {
    if (produced_ - flushed_ < kBlockSize) return;
    const std::size_t count = std::min<std::size_t>(kBlockSize, declared_ - flushed_);
    sink_.WriteBuffer(BlockToFlush(), count);
    flushed_ += count;
  }

  const std::uint8_t* BlockToFlush() const { return state_->ring + (flushed_ & kRingMask); }

  platform::TStream& source_;
  platform::TStream& sink_;
  std::unique_ptr<DecoderState> state_ = std::make_unique<DecoderState>();
  std::size_t inputEnd_ = 0;  // bytes of the container in the input buffer
  std::size_t read_ = 0;
  std::size_t write_ = 0;     // ring position of the next output byte
  std::uint64_t produced_ = 0;
  std::uint64_t flushed_ = 0;  // bytes handed to the sink
  std::uint64_t declared_ = 0;
};

}  // namespace

void DecodePayload(platform::TStream& source, platform::TStream& sink) { Decoder(source, sink).Run(); }

}  // namespace payload
