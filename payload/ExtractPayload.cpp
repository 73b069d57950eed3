#include "payload/ExtractPayload.h"

#include "payload/DecodePayload.h"
#include "platform/Streams.h"

namespace payload {

int ExtractPayload(const std::string& resourceName, const std::string& targetPath) {
  platform::TMemoryStream decoded;
  {
    platform::TResourceStream resource(resourceName, platform::RT_RCDATA);
    DecodePayload(resource, decoded);
  }
  decoded.Seek(0, platform::TSeekOrigin::soBeginning);
  decoded.SaveToFile(targetPath);
  return 0;
}

}  // namespace payload
