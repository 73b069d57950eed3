#include "tools/qzpack/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/Exception.h"
#include "platform/ReplaceFile.h"

namespace qzpack {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Fail(const char* what, const std::string& path, const std::string& reason) {
  throw platform::Exception(std::string("cannot ") + what + " " + path + ": " + reason);
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t largest,
                                        const std::string& refusal) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail("open", path, std::strerror(errno));
  // Unbuffered, so that no read runs ahead of the limit.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  std::size_t got;
  while (bytes.size() <= largest &&
         (got = std::fread(block, 1, std::min(sizeof block, largest + 1 - bytes.size()), file.get())) > 0)
    bytes.insert(bytes.end(), block, block + got);
  if (std::ferror(file.get())) Fail("read", path, std::strerror(errno));
  if (bytes.size() > largest) Fail("read", path, refusal);
  return bytes;
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const platform::ReplaceOutcome outcome =
      platform::ReplaceWholeFile(path, bytes.data(), bytes.size(), {.writeIntoOtherKinds = true});
  if (outcome.Failed()) Fail("write", path, std::system_category().message(outcome.error));
}

}  // namespace qzpack
