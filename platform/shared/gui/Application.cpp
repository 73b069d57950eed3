// The toolkit-free part of the application object: the forms it owns, the
// main form's run, the handler edge and the default exception display.
#include "platform/Application.h"

#include "platform/shared/gui/Backend.h"

namespace platform {

TApplication::TApplication() = default;

TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
}

void TApplication::Adopt(TForm* form) {
  forms_.emplace_back(form);
  if (!mainForm_) mainForm_ = form;
  form->RunHandler(form->OnCreate);
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  PumpUntil([this] { return terminated_; });
}

void TApplication::ShowException(const std::exception& error) {
  RunMessageBox(Title(), ExceptionDisplayText(error.what()), TMsgDlgType::mtError, {{"OK", mrOk}});
}

void InvokeHandler(const TNotifyEvent& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
}

}  // namespace platform
