// The update and the store's two operations run for their outcome as text:
// "ok" (or "value:<text>" for a read) or the error's message, so a case can
// compare it whole.
#pragma once

#include <string>

#include "location/InstallLocationStore.h"
#include "payload/ExtractPayload.h"
#include "platform/Exception.h"

namespace robustness {

inline std::string RunUpdate(const std::string& target) {
  try {
    payload::ExtractPayload(payload::kPayloadResourceName, target);
    return "ok";
  } catch (const platform::Exception& error) {
    return error.what();
  }
}

// What the update program prints when the update fails: the line with the
// system's reason on standard error, then the message the user is shown.
inline std::string FailureOutput(const std::string& logged, const std::string& shown) {
  return logged + "\n" + shown;
}

inline std::string ReadOutcome() {
  try {
    return "value:" + location::ReadGameDir();
  } catch (const platform::Exception& error) {
    return std::string("error:") + error.what();
  }
}

inline std::string WriteOutcome(const std::string& folder) {
  try {
    location::WriteGameDir(folder);
    return "ok";
  } catch (const platform::Exception& error) {
    return std::string("error:") + error.what();
  }
}

}  // namespace robustness
