// Streams over memory that record how the decoder uses them: the sizes it
// reads the source in and the blocks it hands the sink.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/Streams.h"

namespace fuzz {

class SpanSource final : public platform::TStream {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    requests.push_back(count);
    const std::size_t given = std::min(count, bytes_.size() - position_);
    if (given > 0) std::memcpy(buffer, bytes_.data() + position_, given);
    position_ += given;
    return given;
  }
  void WriteBuffer(const void*, std::size_t) override { __builtin_trap(); }
  std::vector<std::size_t> requests;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

class VectorSink final : public platform::TStream {
 public:
  std::size_t Read(void*, std::size_t) override { __builtin_trap(); }
  void WriteBuffer(const void* buffer, std::size_t count) override {
    blocks.push_back(count);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    data.insert(data.end(), bytes, bytes + count);
  }
  std::vector<std::uint8_t> data;
  std::vector<std::size_t> blocks;
};

}  // namespace fuzz
