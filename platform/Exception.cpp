/*
 * Fills in message templates; a pattern without "%s" comes back unchanged and arg is dropped.
 */
#include "platform/Exception.h"

namespace platform {

std::string Format(std::string_view pattern, std::string_view arg) {
  std::string text(pattern);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace platform
