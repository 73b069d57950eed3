// The update: decodes the container held as resource resourceName into
// memory, then replaces targetPath with it. Nothing touches the target
// before the whole file has been decoded and found to be the program the
// build packed.
#pragma once

#include <string>

#include "payload/ProgramDigest.h"
#include "platform/Streams.h"

namespace payload {

inline constexpr char kTargetFileName[] = "luvanela2.exe";
inline constexpr char kPayloadResourceName[] = "EXE";

// The digest the build linked in beside the container (ProgramDigest.h) is
// the resource DigestResourceName(resourceName).
int ExtractPayload(const std::string& resourceName, const std::string& targetPath);

// The same from the container in container, whose program has the digest
// expected. A decoded program of another digest throws PayloadDamaged with
// the target untouched; once written and flushed, the file is read back and
// throws PayloadDamaged when what it holds has another digest.
void ExtractContainer(platform::TStream& container, const Digest& expected, const std::string& targetPath);

// The program file's path in the recorded folder installDir. A recorded
// folder ends in the separator and is a plain prefix of the name; one that
// does not (a hand edit, another program's record) gets the separator, so
// the file lands inside the folder and never beside it. An empty folder
// gives the bare name.
std::string TargetPath(const std::string& installDir);

}  // namespace payload
