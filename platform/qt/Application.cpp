// Stands in for the class library's application object and screen: one
// QApplication per process, the message loop, the handler edge with the
// default exception display, and the screen's size.
#include "platform/Application.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <filesystem>
#include <memory>

#include "platform/qt/MessageBox.h"
#include "platform/qt/Peers.h"

namespace platform {

namespace {

// The toolkit outlives every application object, the default one included,
// which is destroyed first because it is defined after it.
int toolkitArgc = 1;
char toolkitProgram[] = "SETUP";
char* toolkitArgv[] = {toolkitProgram, nullptr};
std::unique_ptr<QApplication> toolkit;

TApplication defaultApplication;
TScreen defaultScreen;

}  // namespace

TApplication* Application = &defaultApplication;
TScreen* Screen = &defaultScreen;

TApplication::TApplication() = default;

TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
}

void TApplication::Initialize() {
  if (toolkit) return;
  toolkit = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
  QApplication::setQuitOnLastWindowClosed(false);  // the main form's Close ends the run
  QApplication::setApplicationName(ToQString(Title()));
  // fontconfig knows no alias for the forms' face; without this the text
  // would fall back to a fixed-width face and overflow its controls.
  QFont::insertSubstitution(QString::fromUtf8(kNewCanvasFace), QStringLiteral("IPAPGothic"));
}

void TApplication::Adopt(TForm* form) {
  forms_.emplace_back(form);
  if (!mainForm_) mainForm_ = form;
  form->RunHandler(form->OnCreate);
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::ShowException(const std::exception& error) {
  RunMessageBox(ToQString(Title()), ToQString(ExceptionDisplayText(error.what())), QMessageBox::Critical,
                {{QStringLiteral("OK"), mrOk}});
}

std::string TApplication::Title() const {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return TitleFromProgramPath(error ? toolkitProgram : program.string());
}

void InvokeHandler(const TNotifyEvent& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
}

int TScreen::Width() const { return QGuiApplication::primaryScreen()->geometry().width(); }
int TScreen::Height() const { return QGuiApplication::primaryScreen()->geometry().height(); }

}  // namespace platform
