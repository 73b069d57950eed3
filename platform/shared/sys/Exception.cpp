/*
 * Splits a failure report in two: the exception carries the shown text, while the logged text and
 * the system's reason go to standard error.
 */
#include "platform/Exception.h"

#include <cstdio>
#include <system_error>

namespace platform {

void ThrowWithReason(const std::string& shown, const std::string& logged, int error) {
  const std::string reason = std::system_category().message(error);
  std::fprintf(stderr, "%s: %s\n", logged.c_str(), reason.c_str());
  throw Exception(shown);
}

std::string Format(std::string_view pattern, std::string_view arg) {
  std::string text(pattern);
  // Only the first %s is replaced; a pattern without one comes back unchanged.
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace platform
