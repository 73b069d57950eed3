// Whole-file reads and writes for the command line. A written file appears
// complete or not at all: it is written beside its final name, then renamed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qzpack {

// Both throw platform::Exception with the file name and the system's reason.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qzpack
