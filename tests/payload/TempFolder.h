// A fresh folder under the system's temporary folder for one test, removed
// with everything in it afterwards, and small file helpers.
#pragma once

#include <string>
#include <vector>

#include "tests/payload/TestContainers.h"

namespace payload::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
unsigned ModeOf(const std::string& path);  // permission bits

}  // namespace payload::testing
