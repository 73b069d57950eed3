// Stands in for the class library's resource stream: reads a resource linked
// into the program. Kept apart from the other streams so that a program that
// opens no resource needs no resource table.
#include <algorithm>
#include <cstring>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Resources.h"
#include "platform/Streams.h"

namespace platform {

TResourceStream::TResourceStream(const std::string& resourceName, int resourceType) {
  ResourceBytes found;
  if (!FindModuleResource(resourceName, resourceType, found))
    throw Exception(Format(SResNotFound, resourceName));
  data_ = found.data;
  size_ = found.size;
}

std::size_t TResourceStream::Read(void* buffer, std::size_t count) {
  count = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, count);
  position_ += count;
  return count;
}

void TResourceStream::WriteBuffer(const void*, std::size_t) {
  throw Exception(SWriteError);
}

}  // namespace platform
