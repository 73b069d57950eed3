// Reading a string value from a registry file in the form Wine writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sys/WineRegistryFile.h"

namespace location_test {
namespace {

using platform::linux_wine::FindStringValue;

constexpr char kHead[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Other] 1797648880\n"
    "#time=1dd8f644d2fac7c\n"
    "\"GameDir\"=\"C:\\\\Not\\\\This\\\\\"\n"
    "\n";

std::optional<std::string> Find(const std::string& section) {
  return FindStringValue(kHead + section, "Software\\Morvane\\LVNRA", "GameDir");
}

TEST(WineRegistryFileTest, ReadsStringFormsAndEscapesAsWineWritesThem) {
  struct Case {
    const char* lines;  // the key's section
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      // As Wine 8 wrote it for `reg add ... /d "C:\Games\ルヴァネラ\a\"é"`.
      {"[Software\\\\Morvane\\\\LVNRA] 1797648885\n#time=1dd8f644ddf744a\n"
       "\"Exp\"=str(2):\"%USERPROFILE%\\\\x\"\n"
       "\"GameDir\"=\"C:\\\\Games\\\\\\x30eb\\x30f4\\x30a1\\x30cd\\x30e9\\\\a\\\\\\\"\\xe9\"\n",
       "C:\\Games\\ルヴァネラ\\a\\\"é"},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=str:\"C:\\\\G\\\\\"\n", "C:\\G\\"},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=str(1):\"C:\\\\G\\\\\"\n", "C:\\G\\"},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=str(2):\"%GAMES%\\\\G\\\\\"\n", "%GAMES%\\G\\"},
      // Names compare ignoring case, line endings may be CRLF, and a
      // wrapped hex value before the value is passed over.
      {"[software\\\\MORVANE\\\\lvnra] 1\r\n\"Bytes\"=hex:00,01,\\\r\n  \"GameDir\"=\"x\"\r\n"
       "\"gamedir\"=\"D:\\\\\"\r\n",
       "D:\\"},
      // Octal and one-letter escapes, a UTF-16 pair, a short \x escape.
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"\\101\\t\\xd83d\\xde00\\x41Z\"\n", "A\t\U0001F600AZ"},
      // Absent: no such value, the value in another key, no such key.
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"Other\"=\"C:\\\\\"\n[Software\\\\Morvane] "
       "1\n\"GameDir\"=\"C:\\\\\"\n",
       std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA\\\\Sub] 1\n\"GameDir\"=\"C:\\\\\"\n", std::nullopt},
      // Data of other types, and malformed lines.
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=dword:00000001\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=hex(2):43,00,00,00\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=str(7):\"a\\0b\"\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"C:\\\\Games", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"C:\\\\\" trailing\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"C:\\\\G\xC3\xA9\"\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"C:\\\\G\x01\"\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"\\xd83d\"\n", std::nullopt},
      {"[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"\\xz\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(Find(c.lines), c.value);
  }
}

TEST(WineRegistryFileTest, AFileWithoutWinesFirstLineHoldsNoValue) {
  const std::string section = "[Software\\\\Morvane\\\\LVNRA] 1\n\"GameDir\"=\"C:\\\\G\\\\\"\n";
  const std::string signature = "WINE REGISTRY Version 2\n";
  ASSERT_EQ(FindStringValue(signature + section, "Software\\Morvane\\LVNRA", "GameDir"), "C:\\G\\");
  for (const std::string& start : {std::string("REGEDIT4\n"),
                                   std::string("\x7F"
                                               "ELF\x02\x01\x01\0\0\n",
                                               10),
                                   std::string(), "\n" + signature}) {
    EXPECT_EQ(FindStringValue(start + section, "Software\\Morvane\\LVNRA", "GameDir"), std::nullopt)
        << testing::PrintToString(start);
  }
}

}  // namespace
}  // namespace location_test
