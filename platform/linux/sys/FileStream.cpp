// The read stream over a file: a descriptor of a path of any length.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Streams.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform {

// handle_ takes over the descriptor, which the destructor closes. When this constructor throws,
// the destructor does not run, and there is no descriptor to close.
TFileStream::TFileStream(const std::string& fileName)
    : fileName_(fileName), handle_(linux_fs::OpenPath(fileName, O_RDONLY).Release()) {
  if (handle_ < 0) {
    const std::string shown = Format(SFOpenError, fileName);
    ThrowWithReason(shown, shown, errno);
  }
}

TFileStream::~TFileStream() {
  ::close(static_cast<int>(handle_));
}

// Makes one successful read per call, so fewer than count bytes may come back; 0 is the end of the
// file.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) ThrowWithReason(SReadError, std::string(SReadError) + ": " + fileName_, errno);
  }
}

// The descriptor is read-only, so even an empty write throws.
void TFileStream::WriteBuffer(const void*, std::size_t) {
  throw Exception(SWriteError);
}

}  // namespace platform
