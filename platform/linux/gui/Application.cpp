// Stands in for the class library's application object and screen: one
// QApplication per process named after the program, with the program's icon,
// the message loop, the program's title and the screen's size.
#include "platform/Application.h"

#include <langinfo.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <clocale>
#include <cstring>
#include <filesystem>

#include "platform/Resources.h"
#include "platform/Streams.h"
#include "platform/linux/gui/Peers.h"
#include "platform/linux/gui/ToolkitStart.h"
#include "platform/shared/gui/Backend.h"

namespace platform {

namespace {

// The toolkit and the default application object with its forms stay until
// the process ends: Qt cannot be taken down by static destructors, which run
// after its own statics are gone.
QApplication* toolkit = nullptr;
// The toolkit's command line: the program's name alone, from which Qt takes
// the windows' instance name on X11.
std::string toolkitProgram;
int toolkitArgc = 1;
char* toolkitArgv[] = {nullptr, nullptr};

TScreen defaultScreen;

// The program file, or empty when it cannot be read.
std::string ProgramPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.string();
}

// The program's icon in each of its sizes, where the program links one as the
// resource "MAINICON" as it does on Windows.
void SetProgramIcon() {
  ResourceBytes found;
  if (!FindModuleResource("MAINICON", RT_RCDATA, found)) return;
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(found.data), static_cast<qsizetype>(found.size));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  QIcon icon;
  do {
    const QImage image = reader.read();
    if (image.isNull()) break;
    icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  QApplication::setWindowIcon(icon);
}

}  // namespace

TApplication* Application = new TApplication;
TScreen* Screen = &defaultScreen;

void TApplication::Initialize(const std::string& programName) {
  if (toolkit) return;
  toolkitProgram =
      programName.empty() ? std::filesystem::path(ProgramPath()).filename().string() : programName;
  toolkitArgv[0] = toolkitProgram.data();
  // An X server first, also on a Wayland desktop (through Xwayland): there
  // the window manager draws the dialogs' fixed frames without minimise or
  // maximise and centres them on their owners. Natively on Wayland, Qt's
  // own frames offer both whatever the size, and a compositor learns no
  // modality to centre a dialog by. Wayland where no X server is, or where
  // the user asks for it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
  toolkit = StartToolkit(toolkitArgc, toolkitArgv);
  // Qt hands window titles to Xlib as UTF-8 whatever the locale says, and
  // Xlib converts them for WM_NAME from the locale's character set; under
  // the C locale that reads every byte as Latin-1.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  WatchFrames();
  DescribeWidgetsToScreenReaders();
  QApplication::setQuitOnLastWindowClosed(false);  // the main form's Close ends the run
  // The windows' class on X11, which a desktop entry's StartupWMClass names.
  QApplication::setApplicationName(ToQString(TitleFromProgramPath(toolkitProgram)));
  // The app id on Wayland; X11 keeps the class above.
  if (!DesktopEntry.empty()) QGuiApplication::setDesktopFileName(ToQString(DesktopEntry));
  SetProgramIcon();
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
  const std::string program = ProgramPath();
  return TitleFromProgramPath(program.empty() ? toolkitProgram : program);
}

int TScreen::Width() const {
  return QGuiApplication::primaryScreen()->geometry().width();
}
int TScreen::Height() const {
  return QGuiApplication::primaryScreen()->geometry().height();
}

}  // namespace platform
