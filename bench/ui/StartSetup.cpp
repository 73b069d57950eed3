// The program's start-up as the entry runs it (guard, application, both
// forms, message loop), ended at the main window's first paint.
#include "bench/ui/FirstPaint.h"
#include "platform/Application.h"
#include "platform/Mutex.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

using namespace platform;

int main() {
  CreateMutexA("QRX_SETUP");
  if (GetLastError() != 0) return 1;
  Application->Initialize();
  ReportFirstPaint("Form1");
  Application->CreateForm(Form1);
  Application->CreateForm(Form3);
  Application->Run();
  return 0;
}
