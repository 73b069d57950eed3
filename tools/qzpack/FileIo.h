// Whole-file reads and writes for the command line. A written regular file
// appears complete or not at all: it is written to a new file of its own
// beside its final name, then renamed (platform/ReplaceFile.h), and in
// another user's folder a run as root writes it as that user. An output
// that is no regular file, such as /dev/null or /dev/stdout, is written
// into directly, as a shell's redirection would.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/qzpack/LargeArray.h"

namespace qzpack {

// Room that a reader wants around the bytes read, for bytes of its own.
struct Margins {
  std::size_t before = 0;
  std::size_t after = 0;
  friend bool operator==(const Margins&, const Margins&) = default;
};

// A file's bytes, read into memory of margins.before + size + margins.after
// bytes, at margins.before; the margins are left for the reader to fill.
struct FileBytes {
  LargeArray<std::uint8_t> memory;
  Margins margins;
  std::size_t size = 0;

  std::span<std::uint8_t> Bytes() const { return {memory.get() + margins.before, size}; }
};

// Both throw platform::Exception with the file name and the system's reason.
// A read takes at most largest + 1 bytes, so that a longer file or an endless
// one (a device, a pipe) is refused early, with refusal as the reason. The
// bytes are read into memory that nothing writes first: a regular file in
// one call into memory of its size, anything else in rounds that double it.
FileBytes ReadWholeFile(const std::string& path, std::size_t largest, const std::string& refusal,
                        Margins margins = {});
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qzpack
