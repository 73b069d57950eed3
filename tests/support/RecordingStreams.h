// Streams over memory that record how the decoder uses them: the size of
// every read asked of the source and of every block handed to the sink.
// Misuse (writing the source, reading the sink) throws, which fails a test
// and ends a fuzz run as a fault.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/Streams.h"
#include "tests/support/TestContainers.h"

namespace payload::testing {

// Reads the bytes, which must outlive it.
class RecordingSource final : public platform::TStream {
 public:
  explicit RecordingSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    requests.push_back(count);
    count = std::min(count, bytes_.size() - position_);
    if (count) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  void WriteBuffer(const void*, std::size_t) override { throw std::logic_error("source written"); }
  std::vector<std::size_t> requests;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

class RecordingSink final : public platform::TStream {
 public:
  std::size_t Read(void*, std::size_t) override { throw std::logic_error("sink read"); }
  void WriteBuffer(const void* buffer, std::size_t count) override {
    blocks.push_back(count);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    data.insert(data.end(), bytes, bytes + count);
  }
  Bytes data;
  std::vector<std::size_t> blocks;
};

}  // namespace payload::testing
