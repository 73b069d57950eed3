// The update: decodes the container held as resource resourceName into
// memory, then replaces targetPath with it. Nothing touches the target
// before the whole file has been decoded.
#pragma once

#include <string>

namespace payload {

inline constexpr char kTargetFileName[] = "luvanela2.exe";
inline constexpr char kPayloadResourceName[] = "EXE";

int ExtractPayload(const std::string& resourceName, const std::string& targetPath);

}  // namespace payload
