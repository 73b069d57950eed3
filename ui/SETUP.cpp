// The program's entry: one guarded copy at a time, the two windows, the
// message loop until the main window closes.
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Mutex.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

using namespace platform;

namespace {
MutexHandle mutex;
}

int main() {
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
