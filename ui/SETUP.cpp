// The program's entry: --help and --version answered on the terminal; else
// one guarded copy at a time, the two windows, the message loop until the
// main window closes. Any other argument is ignored.
#include <cstdio>
#include <string_view>

#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Mutex.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

using namespace platform;

namespace {

MutexHandle mutex;

constexpr char kVersion[] =
    "SETUP " UPDATER_VERSION
    "\n"
    "Updates the installed game Luvanela (ルヴァネラ) to version " UPDATER_VERSION ".\n";

constexpr char kHelp[] =
    "Usage: SETUP [OPTION]\n"
    "Updates the installed game Luvanela (ルヴァネラ) to version " UPDATER_VERSION
    ".\n"
    "Its window finds the game's install folder and replaces the program file\n"
    "luvanela2.exe there with the one it carries.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n";

// The text the first of --help and --version asks for; none without either.
const char* TerminalAnswer(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return kHelp;
    if (arg == "--version") return kVersion;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* answer = TerminalAnswer(argc, argv)) return std::fputs(answer, stdout) < 0 ? 1 : 0;
  mutex = CreateMutexA("QRX_SETUP");
  if (GetLastError() != 0) return 1;
  try {
    Application->DesktopEntry = "luvanela-updater";
    Application->Initialize("SETUP");
    Application->CreateForm(Form1);
    Application->CreateForm(Form3);
    Application->Run();
  } catch (const Exception& error) {
    Application->ShowException(error);
  }
  ReleaseMutex(mutex);
  return 0;
}
