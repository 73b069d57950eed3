/*
 * Inserts commas from the right, so positions still to come stay valid: 1234567 gives "1,234,567
 * bytes".
 */
#include "tools/qzpack/ByteCount.h"

namespace qzpack {

std::string ByteCount(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits + " bytes";
}

}  // namespace qzpack
