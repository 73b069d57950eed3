// The update: decodes the container held as resource resourceName into
// memory, then replaces targetPath with it. Nothing touches the target
// before the whole file has been decoded.
#pragma once

#include <string>

namespace payload {

inline constexpr char kTargetFileName[] = "luvanela2.exe";
inline constexpr char kPayloadResourceName[] = "EXE";

int ExtractPayload(const std::string& resourceName, const std::string& targetPath);

// The program file's path in the recorded folder installDir. A recorded
// folder ends in the separator and is a plain prefix of the name; one that
// does not (a hand edit, another program's record) gets the separator, so
// the file lands inside the folder and never beside it. An empty folder
// gives the bare name.
std::string TargetPath(const std::string& installDir);

}  // namespace payload
