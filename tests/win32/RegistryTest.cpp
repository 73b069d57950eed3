// The registry store on the real registry: what a read leaves behind, the
// value types it accepts, and the exact data a write stores. Each test runs
// with HKEY_CURRENT_USER redirected to a scratch key of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Registry.h"
#include "tests/win32/Scratch.h"

namespace {

const wchar_t kKey[] = L"Software\\Morvane";
const wchar_t kSection[] = L"Software\\Morvane\\LVNRA";

// Tests prepare and inspect the registry with direct API calls and use TRegIniFile only for the
// read or write under test. scratch_ is built before each test body, so every test starts with an
// empty key.
class RegistryStore : public testing::Test {
 protected:
  // Opens without creating, so asking leaves no key behind.
  static bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // Creates the section and its parent key if needed and replaces the value of an earlier call.
  // size counts bytes. A failed ASSERT leaves only this helper, and the calling test goes on.
  static void SetRaw(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, kSection, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"GameDir", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The NUL is stored and counted: ten characters take (10 + 1) * 2 = 22 bytes.
  static void SetText(DWORD type, const std::wstring& text) {
    SetRaw(type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  static std::string Read(const std::string& def = "") {
    return platform::TRegIniFile("Software\\Morvane").ReadString("LVNRA", "GameDir", def);
  }
  static void Write(const std::string& value) {
    platform::TRegIniFile("Software\\Morvane").WriteString("LVNRA", "GameDir", value);
  }

  wintest::ScratchUserKey scratch_;
};

TEST_F(RegistryStore, FirstReadCreatesTheKeyButNotTheSection) {
  ASSERT_FALSE(KeyExists(kKey));
  EXPECT_EQ(Read("default"), "default");
  EXPECT_TRUE(KeyExists(kKey));
  EXPECT_FALSE(KeyExists(kSection));
}

TEST_F(RegistryStore, SectionWithoutTheValueReadsTheDefault) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, kSection, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(Read("x"), "x");
}

TEST_F(RegistryStore, TextTypesAreReadAsStoredOthersAreRejected) {
  struct Case {
    const char* what;
    DWORD type;
    std::wstring data;  // stored with its NUL
    std::string expected;
  };
  // The third text needs its explicit length, or the string would end at the embedded NUL: five
  // characters of folder, the NUL and four of "rest" make 10. All ten are stored, and the read
  // must return the first five.
  const Case texts[] = {
      {"plain string", REG_SZ, L"C:\\\\Games\\Title\\", "C:\\\\Games\\Title\\"},
      {"expandable string stays unexpanded", REG_EXPAND_SZ, L"%WINDIR%\\Game\\", "%WINDIR%\\Game\\"},
      {"text ends at the first NUL", REG_SZ, std::wstring(L"D:\\A\\\0rest", 10), "D:\\A\\"},
      {"Japanese folder", REG_SZ, L"C:\\ゲーム\\", "C:\\ゲーム\\"},
  };
  for (const Case& c : texts) {
    SetText(c.type, c.data);
    EXPECT_EQ(Read("default"), c.expected) << c.what;
  }

  // The value exists here, so the empty text comes back and not the default.
  SetRaw(REG_SZ, nullptr, 0);
  EXPECT_EQ(Read("default"), "") << "a value without data";

  const DWORD number = 7;
  const BYTE bytes[] = {1, 2, 3};
  // The literal's own NUL serves as the empty string that ends a REG_MULTI_SZ, so sizeof covers
  // five characters: a, NUL, b, NUL, NUL.
  const wchar_t multi[] = L"a\0b\0";
  struct Other {
    DWORD type;
    const void* data;
    DWORD size;
  };
  for (const Other& o : {Other{REG_DWORD, &number, sizeof number}, Other{REG_BINARY, bytes, sizeof bytes},
                         Other{REG_MULTI_SZ, multi, sizeof multi}}) {
    SetRaw(o.type, o.data, o.size);
    try {
      Read();
      // ADD_FAILURE does not return, so the remaining types are still tried.
      ADD_FAILURE() << "type " << o.type << " was accepted";
    } catch (const platform::Exception& error) {
      EXPECT_STREQ(error.what(), "'GameDir' のデータ型が不正です");
    }
  }
}

TEST_F(RegistryStore, WriteStoresTheTextWithOneNulAndReadsBack) {
  const std::string folder = "D:\\ゲーム\\Title\\";
  Write(folder);
  EXPECT_EQ(Read(), folder);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSection, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  wchar_t wide[64] = {};
  // In bytes: the buffer's capacity going in, the stored length coming out. The 13 characters and
  // their NUL must give 28.
  DWORD size = sizeof wide;
  ASSERT_EQ(RegQueryValueExW(key, L"GameDir", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  const std::wstring expected = L"D:\\ゲーム\\Title\\";
  ASSERT_EQ(size, (expected.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(wide, expected.size() + 1), expected + L'\0');

  // A reader on the ANSI interface (the game's own installer) sees the text in
  // code page 932, again with one NUL counted.
  char ansi[64] = {};
  // The query before left 28 here, so the capacity has to be set again. In code page 932 the three
  // Japanese characters take two bytes each, so the text comes to 16 bytes, 17 with the NUL.
  size = sizeof ansi;
  ASSERT_EQ(RegQueryValueExA(key, "GameDir", nullptr, &type, reinterpret_cast<BYTE*>(ansi), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(GetACP(), 932u) << "the tests run under code page 932";
  const std::string shiftJis = "D:\\\x83\x51\x81\x5B\x83\x80\\Title\\";
  EXPECT_EQ(size, shiftJis.size() + 1);
  EXPECT_EQ(std::string(ansi, size), shiftJis + '\0');
}

TEST_F(RegistryStore, WriteThatCannotCreateTheSectionFails) {
  // A volatile key cannot hold the persistent section.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // A volatile key outlives its handle, so the write still finds it and fails only at the section.
  RegCloseKey(key);
  try {
    Write("C:\\Game\\");
    FAIL() << "the write succeeded";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "キー LVNRA の作成に失敗しました");
  }
  EXPECT_FALSE(KeyExists(kSection));
}

TEST_F(RegistryStore, WriteWhoseValueCannotBeSetFails) {
  // The registry refuses value names longer than 16,383 characters.
  const std::string ident(20000, 'n');
  // Here the section can be created, so the failure comes from setting the value and carries a
  // different message, with the whole name in it.
  try {
    platform::TRegIniFile("Software\\Morvane").WriteString("LVNRA", ident, "C:\\Game\\");
    FAIL() << "the write succeeded";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(std::string(error.what()), "'" + ident + "' の設定に失敗しました");
  }
}

}  // namespace
