// Stands in for the class library's in-memory stream: a growable byte buffer
// with a position, saved whole over the system's whole-file replace
// (platform/ReplaceFile.h). A target that cannot be opened for writing
// (read-only, in use, immutable) or that is no regular file fails with the
// file-creation error; a failed write gives the stream write error. Where the
// folder allows no new file but the target is writable, the target is written
// in place, with its whole size reserved first.
// The error texts are the class library's, without the system's reason; the
// reason goes to standard error, where a terminal or a log keeps it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/ReplaceFile.h"
#include "platform/Streams.h"

namespace platform {
namespace {

// The most a stream may hold: sizes beyond this cannot be addressed safely.
constexpr std::size_t kMaxStreamSize = std::numeric_limits<std::ptrdiff_t>::max();

}  // namespace

TMemoryStream::TMemoryStream() = default;

TMemoryStream::~TMemoryStream() {
  std::free(data_);
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  count = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, count);
  position_ += count;
  return count;
}

void TMemoryStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (count > kMaxStreamSize - position_) throw Exception(SMemoryStreamError);
  const std::size_t end = position_ + count;
  if (end > capacity_) {
    // Doubling keeps the cost of many small appends linear.
    const std::size_t grown = capacity_ > kMaxStreamSize / 2 ? kMaxStreamSize : 2 * capacity_;
    const std::size_t capacity = std::max({end, grown, std::size_t{4096}});
    void* data = std::realloc(data_, capacity);
    if (data == nullptr) throw Exception(SMemoryStreamError);
    data_ = static_cast<std::uint8_t*>(data);
    capacity_ = capacity;
  }
  if (position_ > size_) std::memset(data_ + size_, 0, position_ - size_);
  std::memcpy(data_ + position_, buffer, count);
  position_ = end;
  size_ = std::max(size_, end);
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? static_cast<std::int64_t>(position_)
                                                               : static_cast<std::int64_t>(size_);
  position_ = static_cast<std::size_t>(std::max<std::int64_t>(0, base + offset));
  return static_cast<std::int64_t>(position_);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  const ReplaceOutcome outcome =
      ReplaceWholeFile(fileName, data_, size_, {.writeInPlaceWhereFolderRefuses = true});
  if (outcome.failure == ReplaceOutcome::Failure::kCreate) {
    const std::string message = Format(SFCreateError, fileName);
    ThrowWithReason(message, message, outcome.error);
  }
  if (outcome.failure == ReplaceOutcome::Failure::kWrite)
    ThrowWithReason(SWriteError, std::string(SWriteError) + ": " + fileName, outcome.error);
}

}  // namespace platform
