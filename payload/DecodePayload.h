// DecodePayload reads a container from source and writes exactly its
// declared number of decoded bytes to sink. It reads the source in blocks
// of 32,768 bytes first and 16,384 afterwards, hands the sink 16,384-byte
// blocks and one shorter final block, and works in fixed buffers only.
// A container that does not start with "QZ", or whose stream ends before
// the declared size is decoded, throws PayloadDamaged: the sink may then
// hold part of the output, which the caller must discard.
#pragma once

#include "platform/Exception.h"
#include "platform/Streams.h"

namespace payload {

inline constexpr char SPayloadDamaged[] = "アップデートデータが破損しています";

class PayloadDamaged : public platform::Exception {
 public:
  PayloadDamaged() : platform::Exception(SPayloadDamaged) {}
};

void DecodePayload(platform::TStream& source, platform::TStream& sink);

}  // namespace payload
