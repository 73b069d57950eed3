#include "tools/qzpack/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/Exception.h"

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
  const std::string partial = path + ".partial";
  File file(std::fopen(partial.c_str(), "wb"));
  if (!file) Fail("write", path, std::strerror(errno));
  std::string failure;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
    failure = std::strerror(errno);
  if (std::fclose(file.release()) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty()) {
    std::error_code renamed;
    std::filesystem::rename(partial, path, renamed);
    if (renamed) failure = renamed.message();
  }
  if (!failure.empty()) {
    std::remove(partial.c_str());
    Fail("write", path, failure);
  }
}

}  // namespace qzpack
