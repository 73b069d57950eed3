// The per-user settings store addressed as a registry key below the current
// user ("Software\Morvane"), its sections and string values.
#pragma once

#include <string>

namespace platform {

class TRegIniFile {
 public:
  explicit TRegIniFile(const std::string& keyPath);
  ~TRegIniFile();
  TRegIniFile(const TRegIniFile&) = delete;
  TRegIniFile& operator=(const TRegIniFile&) = delete;

  // The stored text, or def when the section or value is absent.
  // Throws SInvalidRegType when the value holds something other than text.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
  // Throws SRegCreateFailed (section) or SRegSetDataFailed (ident).
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);

 private:
  std::string keyPath_;
};

}  // namespace platform
