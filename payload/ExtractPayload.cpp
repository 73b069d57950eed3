/*
 * Decodes a container into memory, hashing the bytes on their way, and saves them to the target
 * only when the digest matches the expected one.
 */
#include "payload/ExtractPayload.h"

#include "payload/DecodePayload.h"
#include "payload/ProgramDigest.h"
#include "platform/PathJoin.h"
#include "platform/Streams.h"

namespace payload {
namespace {

Digest EmbeddedDigest(const std::string& resourceName) {
  platform::TResourceStream resource(DigestResourceName(resourceName), platform::RT_RCDATA);
  Digest digest;
  std::uint8_t beyond;
  // The extra one-byte read must return 0, so 15 and 17 bytes are both refused.
  if (resource.Read(digest.data(), digest.size()) != digest.size() || resource.Read(&beyond, 1) != 0)
    throw PayloadDamaged();
  return digest;
}

}  // namespace

int ExtractPayload(const std::string& resourceName, const std::string& targetPath) {
  platform::TResourceStream resource(resourceName, platform::RT_RCDATA);
  // The digest argument is evaluated first, so a bad digest resource throws before any decoding.
  ExtractContainer(resource, EmbeddedDigest(resourceName), targetPath);
  return 0;
}

void ExtractContainer(platform::TStream& container, const Digest& expected, const std::string& targetPath) {
  platform::TMemoryStream decoded;
  DigestingStream sink(decoded);
  DecodePayload(container, sink);
  if (sink.Result() != expected) throw PayloadDamaged();
  decoded.SaveToFile(targetPath);
  // sink.Result() covers only what reached memory, so the file is hashed afresh.
  platform::TFileStream written(targetPath);
  if (DigestOf(written) != expected) throw PayloadDamaged();
}

std::string TargetPath(const std::string& installDir) {
  return platform::JoinPath(installDir, kTargetFileName);
}

}  // namespace payload
