// The scratch state of one behaviour test, supplied by each backend's test
// program: a fresh, empty per-user store and a fresh temporary folder, both
// gone again when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace forms_test {

class Scratch {
 public:
  virtual ~Scratch() = default;
  virtual const std::filesystem::path& Folder() const = 0;
  // Records GameDir as a value of a type that the store cannot read as text.
  virtual void WriteUnreadableRecord() = 0;
};

std::unique_ptr<Scratch> MakeScratch(const std::string& testName);

// The path of this test program's file, as the layer's text.
std::string ProgramPath();

}  // namespace forms_test
