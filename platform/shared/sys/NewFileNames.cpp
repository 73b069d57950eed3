/*
 * Makes and recognizes file names built from a dot, the target, a dot, 16 lowercase hex digits and
 * kNewFileMark. Both directions share NewFilePrefix and kNumberDigits, so a change to the form
 * reaches the two together, except for the width in the snprintf format, which must be kept equal
 * to kNumberDigits.
 */
#include "platform/NewFileNames.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>

namespace platform {
namespace {

constexpr std::size_t kNumberDigits = 16;

std::string NewFilePrefix(const std::string& target) {
  return "." + target + ".";
}

}  // namespace

std::string MakeNewFileName(const std::string& target) {
  // Seeded once per process; the clock keeps forked copies apart.
  static std::mt19937_64 random(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  char digits[kNumberDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return NewFilePrefix(target) + digits + kNewFileMark;
}

bool IsNewFileName(const std::string& name, const std::string& target) {
  const std::string prefix = NewFilePrefix(target);
  // sizeof counts the mark's terminating null, which no name contains.
  const std::size_t markLength = sizeof kNewFileMark - 1;
  // The exact length ensures that prefix, digits and mark meet without overlap, so the slice below
  // holds just the digits: for target "a" they start at index 3.
  if (name.size() != prefix.size() + kNumberDigits + markLength || !name.starts_with(prefix) ||
      !name.ends_with(kNewFileMark))
    return false;
  const std::string_view number(name.data() + prefix.size(), kNumberDigits);
  return number.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace platform
