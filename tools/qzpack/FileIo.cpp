#include "tools/qzpack/FileIo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "platform/Exception.h"
#include "platform/ReplaceFile.h"
#include "tools/qzpack/ByteCount.h"

namespace qzpack {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Fail(const char* what, const std::string& path, const std::string& reason) {
  throw platform::Exception(std::string("cannot ") + what + " " + path + ": " + reason);
}

// The file's size, where it has one, sizes the first read, so that a
// regular file is read in one call into memory of its own size; anything
// else, or a file that grows meanwhile, is read on in blocks.
std::size_t FirstReadSize(std::FILE* file, std::size_t largest) {
  constexpr std::size_t kBlock = 65536;
  struct stat info;
  if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return kBlock;
  return std::min(static_cast<std::size_t>(info.st_size), largest) + 1;
}

}  // namespace

FileBytes ReadWholeFile(const std::string& path, std::size_t largest, const std::string& refusal,
                        Margins margins) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail("open", path, std::strerror(errno));
  // Unbuffered, so that no read runs ahead of the limit.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  FileBytes read{{}, margins, 0};
  std::size_t held = 0;  // room for this many bytes between the margins
  std::size_t want = FirstReadSize(file.get(), largest);
  while (read.size <= largest && !std::feof(file.get()) && !std::ferror(file.get())) {
    const std::size_t size = read.size + std::min(want, largest + 1 - read.size);
    if (size > held) {
      try {
        LargeArray<std::uint8_t> larger = MakeLargeArray<std::uint8_t>(margins.before + size + margins.after);
        if (read.size > 0) std::memcpy(larger.get() + margins.before, read.Bytes().data(), read.size);
        read.memory = std::move(larger);
      } catch (const std::bad_alloc&) {
        Fail("read", path, "not enough memory for " + ByteCount(size));
      }
      held = size;
    }
    read.size += std::fread(read.Bytes().data() + read.size, 1, size - read.size, file.get());
    want = std::max(want, read.size);  // doubles what is held each round
  }
  if (std::ferror(file.get())) Fail("read", path, std::strerror(errno));
  if (read.size > largest) Fail("read", path, refusal);
  return read;
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const platform::ReplaceOutcome outcome =
      platform::ReplaceWholeFile(path, bytes.data(), bytes.size(), {.writeIntoOtherKinds = true});
  if (outcome.Failed()) Fail("write", path, std::system_category().message(outcome.error));
}

}  // namespace qzpack
