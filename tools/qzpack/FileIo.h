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
#include <vector>

namespace qzpack {

// Both throw platform::Exception with the file name and the system's reason.
// A read takes at most largest + 1 bytes, so that a longer file or an endless
// one (a device, a pipe) is refused early, with refusal as the reason.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t largest,
                                        const std::string& refusal);
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qzpack
