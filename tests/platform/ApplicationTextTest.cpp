// The fixed-rule texts of the application object.
#include <gtest/gtest.h>

#include "platform/Application.h"

namespace {

// The last byte is compared with '.', 0x2E: ',' and '-' sort below it and get no dot, '/' is 0x2F
// and gets one. The Japanese texts end in a UTF-8 byte of 0x80 or more, so they get one too.
TEST(ExceptionDisplayText, AddsADotOnlyAfterALastByteThatSortsAfterIt) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"a", "a."},
      {"end.", "end."},
      {"comma,", "comma,"},
      {"dash-", "dash-"},
      {"slash/", "slash/."},
      {"space ", "space "},
      {"ストリームへの書き込みエラー", "ストリームへの書き込みエラー."},
      {"'GameDir' のデータ型が不正です", "'GameDir' のデータ型が不正です."},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ExceptionDisplayText(c.message), c.shown) << c.message;
}

// Both kinds of slash count, and the name ends at its first dot, so .hidden leaves nothing.
TEST(TitleFromProgramPath, NameWithoutFolderOrExtensionAndLowerCaseAfterTheFirst) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"/opt/updater/SETUP", "Setup"},
      {"C:\\Program Files\\SETUP.EXE", "Setup"},
      {"SETUP.exe", "Setup"},
      {"/x/my.prog.bin", "my"},
      {"/x/MY.PROG.BIN", "My"},
      {"/x/aBC", "abc"},
      {"/x/.hidden", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::TitleFromProgramPath(c.path), c.title) << c.path;
}

}  // namespace
