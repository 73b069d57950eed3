// The toolkit-free part of the forms: building controls from their design,
// binding the design's handler names, the handler edge with its busy count,
// the modal showing, and Close and the modal result as the class library
// defines them. The window steps go through the backend's hooks.
#include "platform/Forms.h"

#include <map>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/shared/gui/Backend.h"

namespace platform {

std::unique_ptr<TControl> MakeControl(TForm& form, const TControlDesign& design) {
  switch (design.Class) {
    case TControlClass::TButton:
      return std::make_unique<TButton>(form, design);
    case TControlClass::TLabel:
      return std::make_unique<TLabel>(form, design);
    case TControlClass::TImage:
      return std::make_unique<TImage>(form, design);
  }
  throw std::logic_error("unknown control class");
}

void TForm::BindHandlers(std::initializer_list<std::pair<std::string_view, TNotifyEvent>> handlers) {
  const std::map<std::string_view, TNotifyEvent> byName(handlers.begin(), handlers.end());
  auto handler = [&](std::string_view name) -> TNotifyEvent {
    if (name.empty()) return {};
    auto found = byName.find(name);
    if (found == byName.end())
      throw std::logic_error("form " + name_ + " has no handler " + std::string(name));
    return found->second;
  };
  OnCreate = handler(design_.OnCreate);
  OnShow = handler(design_.OnShow);
  for (const TControlDesign& control : design_.Controls)
    if (control.Class == TControlClass::TButton)
      FindComponent<TButton>(control.Name)->OnClick = handler(control.OnClick);
}

TControl& TForm::Component(std::string_view name) const {
  for (const auto& control : controls_)
    if (control->Name() == name) return *control;
  throw std::logic_error("form " + name_ + " has no component " + std::string(name));
}

void TForm::Show() {
  RunHandler(OnShow);
  ShowFormWindow(*peer_);
}

void TForm::Close() {
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else if (modal_.Modal()) {
    SetModalResult(mrCancel);
  } else {
    HideFormWindow(*peer_);
  }
}

static_assert(ModalState::kNoResult == mrNone);

namespace {

// A modal showing: the program's other windows take no input from its start
// until the form's window has been hidden at its end.
class ModalShowing {
 public:
  explicit ModalShowing(FormPeer& peer) : peer_(peer) { BeginModalShowing(peer_); }
  ~ModalShowing() { EndModalShowing(peer_); }
  ModalShowing(const ModalShowing&) = delete;
  ModalShowing& operator=(const ModalShowing&) = delete;

 private:
  FormPeer& peer_;
};

}  // namespace

int TForm::ShowModal() {
  modal_.Begin();
  {
    const ModalShowing showing(*peer_);
    Show();
    PumpUntil([this] { return modal_.Over(); });
  }
  modal_.End();
  return modal_.Result();
}

void TForm::SetModalResult(int result) {
  modal_.SetResult(result);
  EndModalWhenIdle();
}

void TForm::RunHandler(const TNotifyEvent& handler) {
  modal_.HandlerStarted();
  InvokeHandler(handler);
  modal_.HandlerFinished();
  EndModalWhenIdle();
}

void TForm::EndModalWhenIdle() {
  if (modal_.Over()) WakeModalLoop(*peer_);
}

}  // namespace platform
