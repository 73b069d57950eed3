// Streams over memory that record how the decoder uses them: the size of
// every read asked of the source and of every block handed to the sink.
#pragma once

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/Streams.h"
#include "tests/payload/TestContainers.h"

namespace payload::testing {

class RecordingSource final : public platform::TStream {
 public:
  explicit RecordingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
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
  Bytes bytes_;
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
