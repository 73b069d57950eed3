// Reading a value from an arbitrary Wine registry file: the read ends, and
// what it gives is well-formed UTF-8 (no surrogate, nothing above U+10FFFF,
// no overlong form), whatever escapes the file holds. The input follows
// Wine's first line, so that the fuzzer starts past it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/sys/WineRegistryFile.h"
#include "tests/fuzz/Require.h"

namespace {

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      "WINE REGISTRY Version 2\n" + std::string(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> value =
      platform::linux_wine::FindStringValue(text, "Software\\Morvane\\LVNRA", "GameDir");
  fuzz::Require(!value || IsWellFormedUtf8(*value), "a value read is not well-formed UTF-8");
  return 0;
}
