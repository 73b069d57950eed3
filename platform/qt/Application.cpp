// Stands in for the class library's application object and screen: one
// QApplication per process, the message loop, the program's title and the
// screen's size.
#include "platform/Application.h"

#include <langinfo.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFont>
#include <QScreen>
#include <clocale>
#include <cstring>
#include <filesystem>

#include "platform/gui/Backend.h"
#include "platform/qt/Peers.h"

namespace platform {

namespace {

// The toolkit and the default application object with its forms stay until
// the process ends: Qt cannot be taken down by static destructors, which run
// after its own statics are gone.
int toolkitArgc = 1;
char toolkitProgram[] = "SETUP";
char* toolkitArgv[] = {toolkitProgram, nullptr};
QApplication* toolkit = nullptr;

TScreen defaultScreen;

}  // namespace

TApplication* Application = new TApplication;
TScreen* Screen = &defaultScreen;

void TApplication::Initialize() {
  if (toolkit) return;
  toolkit = new QApplication(toolkitArgc, toolkitArgv);
  // Qt hands window titles to Xlib as UTF-8 whatever the locale says, and
  // Xlib converts them for WM_NAME from the locale's character set; under
  // the C locale that reads every byte as Latin-1.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  WatchFrames();
  QApplication::setQuitOnLastWindowClosed(false);  // the main form's Close ends the run
  QApplication::setApplicationName(ToQString(Title()));
  // fontconfig knows no alias for the forms' face; without this the text
  // would fall back to a fixed-width face and overflow its controls.
  QFont::insertSubstitution(QString::fromUtf8(kNewCanvasFace), QStringLiteral("IPAPGothic"));
}

void TApplication::Terminate() {
  terminated_ = true;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::string TApplication::Title() const {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return TitleFromProgramPath(error ? toolkitProgram : program.string());
}

int TScreen::Width() const {
  return QGuiApplication::primaryScreen()->geometry().width();
}
int TScreen::Height() const {
  return QGuiApplication::primaryScreen()->geometry().height();
}

}  // namespace platform
