// The store's read where the INI file holds no record: the folder that a
// Windows installation recorded in one of the user's Wine prefixes, on
// prefixes made by the test in a home of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "location/InstallLocationStore.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

namespace fs = std::filesystem;
using test_support::MakeFolders;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// user.reg as Wine writes it, holding the record value (in the file's
// escaped form) unless it is empty.
std::string UserReg(const std::string& escapedValue) {
  // Each separator is two backslashes in the file and four in this source. The caller's value is
  // added unchanged, so it must already be doubled: "C:\\\\Games" here is C:\\Games in the file
  // and means C:\Games.
  std::string text =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
      "#arch=win64\n\n[Software\\\\Wine] 1797648880\n#time=1dd8f644d2fac7c\n\"Version\"=\"win10\"\n\n";
  if (!escapedValue.empty())
    text += "[Software\\\\Morvane\\\\LVNRA] 1797648885\n#time=1dd8f644ddf744a\n\"GameDir\"=\"" +
            escapedValue + "\"\n\n";
  return text;
}

class WinePrefixStoreTest : public ::testing::Test {
 protected:
  // HOME and XDG_CONFIG_HOME point into the temporary folder, so neither the INI file nor the
  // prefixes of whoever runs the tests can decide a result.
  void SetUp() override {
    MakeFolders(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    ::unsetenv("WINEPREFIX");
  }
  // The other two variables are set again by each SetUp, but a WINEPREFIX left behind would reach
  // later tests in the same process.
  void TearDown() override { ::unsetenv("WINEPREFIX"); }

  // A prefix with drive C: at its drive_c and the game at
  // drive_c/Games/<game>, recorded as escapedValue.
  std::string MakePrefix(const std::string& prefix, const std::string& game,
                         const std::string& escapedValue) {
    MakeFolders(prefix + "/dosdevices");
    MakeFolders(prefix + "/drive_c/Games/" + game);
    // The relative target is resolved from dosdevices, so c: leads to this prefix's own drive_c
    // wherever the prefix lies.
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    WriteFile(prefix + "/user.reg", UserReg(escapedValue));
    // Ends in a slash because ReadGameDir's result is compared with it as it stands.
    return prefix + "/drive_c/Games/" + game + "/";
  }

  // Must stay declared before home, whose initialiser uses it.
  TempFolder temp{"wine-store"};
  const std::string home = temp / "home";
};

TEST_F(WinePrefixStoreTest, TheDefaultPrefixsRecordIsTheFolderItMapsTo) {
  // The record says games\LUVANELA while the disk has Games/Luvanela. The expected path has the
  // spelling on disk, so the names must be matched without regard to case.
  const std::string game = MakePrefix(home + "/.wine", "Luvanela", "C:\\\\games\\\\LUVANELA\\\\");
  EXPECT_EQ(location::ReadGameDir(), game);
}

TEST_F(WinePrefixStoreTest, WineprefixComesBeforeTheDefaultPrefix) {
  MakePrefix(home + "/.wine", "Default", "C:\\\\Games\\\\Default\\\\");
  const std::string game = MakePrefix(temp / "chosen", "Chosen", "C:\\\\Games\\\\Chosen\\\\");
  ::setenv("WINEPREFIX", (temp / "chosen").c_str(), 1);
  EXPECT_EQ(location::ReadGameDir(), game);
  ::setenv("WINEPREFIX", "", 1);
  // An empty WINEPREFIX counts as unset, so the default prefix is read again.
  EXPECT_EQ(location::ReadGameDir(), home + "/.wine/drive_c/Games/Default/");
}

TEST_F(WinePrefixStoreTest, AProtonPrefixInASecondSteamLibraryIsFound) {
  const std::string steam = home + "/.local/share/Steam";
  const std::string library = temp / "disk2/SteamLibrary";
  MakeFolders(steam + "/steamapps/compatdata/228980/pfx");  // a prefix without a user.reg
  MakeFolders(library + "/steamapps/compatdata");
  MakeFolders(home + "/.steam");
  // The Steam folder can now be reached by two paths, and the game lies in neither: only the path
  // listed under "1" in libraryfolders.vdf leads to it.
  fs::create_directory_symlink(steam, home + "/.steam/steam");  // the same library by another name
  WriteFile(steam + "/steamapps/libraryfolders.vdf",
            "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam +
                "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library + "\"\n\t}\n}\n");
  const std::string game =
      MakePrefix(library + "/steamapps/compatdata/2345670/pfx", "Luvanela", "C:\\\\Games\\\\Luvanela\\\\");
  EXPECT_EQ(location::ReadGameDir(), game);
}

TEST_F(WinePrefixStoreTest, ARecordThatMapsNowhereIsPassedOverForTheNextPrefix) {
  // The prefix holds Games/Luvanela but its record names Games\Removed, so the drive maps and the
  // last folder is missing.
  MakePrefix(home + "/.wine", "Luvanela", "C:\\\\Games\\\\Removed\\\\");
  EXPECT_EQ(location::ReadGameDir(), "") << "no prefix names a folder that exists: the dialog comes";
  const std::string game =
      MakePrefix(home + "/.local/share/bottles/bottles/Games", "Luvanela", "C:\\\\Games\\\\Luvanela\\\\");
  EXPECT_EQ(location::ReadGameDir(), game);
}

TEST_F(WinePrefixStoreTest, TheIniFilesRecordComesFirstAndTheProgramsOwnRecordGoesThere) {
  const std::string prefix = home + "/.wine";
  const std::string game = MakePrefix(prefix, "Luvanela", "C:\\\\Games\\\\Luvanela\\\\");
  const std::string registry = ReadFile(prefix + "/user.reg");
  struct stat before;
  ASSERT_EQ(::stat((prefix + "/user.reg").c_str(), &before), 0);
  // Shows that the prefix's record is in effect before the write, so the next read proves that the
  // INI file takes precedence over it.
  ASSERT_EQ(location::ReadGameDir(), game);

  location::WriteGameDir("/elsewhere");
  EXPECT_EQ(location::ReadGameDir(), "/elsewhere/");
  EXPECT_EQ(ReadFile(temp / "config/Morvane.ini"), "[LVNRA]\nGameDir=/elsewhere/\n");
  struct stat after;
  ASSERT_EQ(::stat((prefix + "/user.reg").c_str(), &after), 0);
  EXPECT_EQ(ReadFile(prefix + "/user.reg"), registry);
  // Equal text alone would miss a rewrite with the same bytes; the modification time, to the
  // nanosecond, shows that too.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// Each fault in the default prefix reads as no record: the folder recorded
// in a good prefix further on is the result, and the read never blocks.
TEST_F(WinePrefixStoreTest, AFaultyUserRegReadsAsNoRecord) {
  const std::string bottle = home + "/.local/share/bottles/bottles/Good";
  // The two wrong outcomes can be told apart: a path ending in Faulty means the bad record was
  // accepted, and an empty result means that the fault ended the search.
  const std::string good = MakePrefix(bottle, "Good", "C:\\\\Games\\\\Good\\\\");
  const std::string faulty = home + "/.wine";
  const std::string reg = faulty + "/user.reg";
  const std::string valid = UserReg("C:\\\\Games\\\\Faulty\\\\");
  struct Fault {
    const char* what;
    // Returns void because the ASSERT macros used in some of these functions need that.
    void (*make)(const std::string& reg, const std::string& valid);
  };
  const std::vector<Fault> faults = {
      {"the valid text followed by zeros past 32 MiB",
       [](const std::string& reg, const std::string& valid) {
         WriteFile(reg, valid);
         // truncate extends the file with zeros to 33554433 bytes, one more than 32 MiB, while the
         // record at the front stays intact.
         ASSERT_EQ(::truncate(reg.c_str(), (off_t{32} << 20) + 1), 0);
       }},
      {"binary bytes before the valid text",
       [](const std::string& reg, const std::string& valid) {
         // The length of 8 is given because the bytes include zeros, which would end a C string.
         // The literal is split so that the E is not read as a further hex digit of \x7F.
         WriteFile(reg, std::string("\x7F"
                                    "ELF\x02\x01\0\0",
                                    8) +
                            valid);
       }},
      {"cut short inside the quoted value",
       [](const std::string& reg, const std::string& valid) {
         WriteFile(reg, valid.substr(0, valid.find("Faulty")));
       }},
      {"a FIFO",
       [](const std::string& reg, const std::string&) { ASSERT_EQ(::mkfifo(reg.c_str(), 0600), 0); }},
      {"a link to a device",
       [](const std::string& reg, const std::string&) { fs::create_symlink("/dev/zero", reg); }},
      {"a link to a valid file",
       [](const std::string& reg, const std::string& valid) {
         // The target is a sound file with a record that maps, so only the link itself can be the
         // reason to pass it over.
         WriteFile(reg + ".real", valid);
         fs::create_symlink(reg + ".real", reg);
       }},
      {"a record on a drive with no link",
       [](const std::string& reg, const std::string&) {
         // MakePrefix links c: and no other drive, so Q: leads nowhere.
         WriteFile(reg, UserReg("Q:\\\\Games\\\\Faulty\\\\"));
       }},
      {"a folder", [](const std::string& reg, const std::string&) { MakeFolders(reg); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    fs::remove_all(faulty);
    // Games/Faulty is made every time, so a record wrongly accepted would map to a real folder and
    // fail the test.
    MakePrefix(faulty, "Faulty", "");
    // The name must be free, since mkfifo and create_symlink fail on an existing file.
    fs::remove(reg);
    fault.make(reg, valid);
    EXPECT_EQ(location::ReadGameDir(), good);
  }
  // The same prefix, sound, is read first.
  fs::remove_all(faulty);
  EXPECT_EQ(location::ReadGameDir(), good);
  const std::string faultyGame = MakePrefix(faulty, "Faulty", "C:\\\\Games\\\\Faulty\\\\");
  // Confirms that this prefix is searched before the good one; otherwise the cases above would
  // pass without its user.reg being looked at.
  EXPECT_EQ(location::ReadGameDir(), faultyGame);
}

}  // namespace
}  // namespace location_test
