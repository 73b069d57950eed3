// The store reading an arbitrary INI file: a read gives text or the
// data-type error and nothing else; a write over the file then succeeds,
// reads back exactly, and leaves the file's other values as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "tests/fuzz/Require.h"

namespace {

using fuzz::Require;

constexpr char kKey[] = "Software\\Morvane";
constexpr char kSection[] = "LVNRA";
constexpr char kIdent[] = "GameDir";

// A configuration folder of the fuzzer's own, on a memory file system where
// there is one, so that the store's flushes cost nothing.
std::string StoreFile() {
  static const std::string file = [] {
    std::string folder =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/store-fuzz-XXXXXX" : "/tmp/store-fuzz-XXXXXX";
    Require(mkdtemp(folder.data()) != nullptr, "no temporary folder");
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    static const std::string removeAtExit = folder;
    std::atexit([] {
      for (const char* name : {"/Morvane.ini", "/Morvane.ini.lock"}) unlink((removeAtExit + name).c_str());
      rmdir(removeAtExit.c_str());
    });
    return folder + "/Morvane.ini";
  }();
  return file;
}

// The value read, or "\x01" "type error" for the data-type error.
std::string Read(const char* section, const char* ident) {
  try {
    return platform::TRegIniFile(kKey).ReadString(section, ident,
                                                  "\x01"
                                                  "absent");
  } catch (const platform::Exception& error) {
    Require(error.what() == platform::Format(platform::SInvalidRegType, ident), "a read threw another error");
    return "\x01"
           "type error";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = StoreFile();
  FILE* out = std::fopen(file.c_str(), "wb");
  Require(out != nullptr && std::fwrite(data, 1, size, out) == size && std::fclose(out) == 0, "cannot write");

  Read(kSection, kIdent);
  const std::string otherValue = Read(kSection, "Other");
  const std::string otherSection = Read("Other", kIdent);

  // A folder text made of the input's last bytes (a path holds no NUL).
  std::string folder(reinterpret_cast<const char*>(data) + size - std::min<std::size_t>(size, 24),
                     std::min<std::size_t>(size, 24));
  for (char& c : folder)
    if (c == '\0') c = '?';
  platform::TRegIniFile(kKey).WriteString(kSection, kIdent, folder);  // any error ends the run as a fault
  Require(Read(kSection, kIdent) == folder, "the written value does not read back");
  Require(Read(kSection, "Other") == otherValue, "the write changed another value of the section");
  Require(Read("Other", kIdent) == otherSection, "the write changed another section");
  return 0;
}
