#include "payload/ExtractPayload.h"

#include "payload/DecodePayload.h"
#include "platform/Files.h"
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

std::string TargetPath(const std::string& installDir) {
  if (installDir.empty() || installDir.back() == platform::PathDelim) return installDir + kTargetFileName;
  return installDir + platform::PathDelim + kTargetFileName;
}

}  // namespace payload
