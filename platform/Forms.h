// Forms and their controls. A form is built from its design values; the
// derived form class (TForm1, TForm3) finds its controls by name and binds
// its handlers to the names the design gives. Every handler runs behind the
// layer's edge: an exception that leaves it is shown by the application's
// exception display and never crosses into the toolkit.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FormDesign.h"
#include "platform/Graphics.h"
#include "platform/shared/gui/ModalState.h"

namespace platform {

using TNotifyEvent = std::function<void()>;

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TForm;
struct ControlPeer;  // backend widget
struct FormPeer;     // backend window

class TControl {
 public:
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

 protected:
  TControl(TForm& owner, const TControlDesign& design);
  TForm& Owner() const { return owner_; }
  ControlPeer& Peer() const { return *peer_; }

 private:
  TForm& owner_;
  std::string name_;
  std::unique_ptr<ControlPeer> peer_;
};

class TButton final : public TControl {
 public:
  TButton(TForm& owner, const TControlDesign& design);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // Presses the button as a click would, through the handler edge.
  void Click();
  TNotifyEvent OnClick;
};

class TLabel final : public TControl {
 public:
  TLabel(TForm& owner, const TControlDesign& design);
  std::string Caption() const;
  // The label sizes itself to its text.
  void SetCaption(const std::string& caption);
  // Repaints without waiting for the message loop. Repaints closer together
  // than one frame of the display are merged: the label then repaints at the
  // next frame with the caption it holds by then.
  void Update();
};

class TImage final : public TControl {
 public:
  TImage(TForm& owner, const TControlDesign& design);
  ~TImage() override;
  // A bitmap of the control's size, created on first use and kept.
  TCanvas& Canvas();

 private:
  std::unique_ptr<TCanvas> canvas_;
};

class TForm {
 public:
  explicit TForm(const TFormDesign& design);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return name_; }
  // Outer geometry: the frame's where the window system draws one, else the
  // window's own.
  int Left() const;
  int Top() const;
  void SetLeft(int left);
  void SetTop(int top);
  int Width() const;
  int Height() const;
  int ClientWidth() const;
  int ClientHeight() const;
  std::string Caption() const;
  bool Visible() const;

  // Fires OnShow, then shows the window.
  void Show();
  // Fires OnShow, shows the window modally and runs until ModalResult is set
  // and no handler of this form is still running; then hides it.
  int ShowModal();
  // Main form: ends the application. Modal form: sets ModalResult to
  // mrCancel; the form closes once the running handler returns. Otherwise
  // hides the form. The window's close box does the same.
  void Close();
  void SetModalResult(int result);

  // The control of that name and class in the form's design; throws, naming
  // the name, for a name the design does not hold or a control of another class.
  template <class T>
  T* FindComponent(std::string_view name) const {
    if (auto* control = dynamic_cast<T*>(&Component(name))) return control;
    throw std::logic_error("form " + name_ + ": component " + std::string(name) + " is of another class");
  }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;

  // Runs a handler of this form behind the layer's edge; while it runs the
  // form counts as busy, so a modal showing does not end under it.
  void RunHandler(const TNotifyEvent& handler);

 protected:
  // Binds OnCreate, OnShow and every control's OnClick to the handlers that
  // the design names. Throws when a named handler is not in the list.
  void BindHandlers(std::initializer_list<std::pair<std::string_view, TNotifyEvent>> handlers);

 private:
  friend class TApplication;
  friend class TControl;  // controls live in the form's window
  void EndModalWhenIdle();
  // The control of that name; throws, naming the name, when there is none.
  TControl& Component(std::string_view name) const;

  const TFormDesign& design_;
  std::string name_;
  std::unique_ptr<FormPeer> peer_;
  std::vector<std::unique_ptr<TControl>> controls_;
  ModalState modal_;
};

}  // namespace platform
