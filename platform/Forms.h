// Forms and their controls. A form is built from its design values; the
// derived form class (TForm1, TForm3) finds its controls by name and binds
// its handlers. Every handler runs behind the layer's edge: an exception
// that leaves it is shown by the application's exception display and never
// crosses into the toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FormDesign.h"
#include "platform/Graphics.h"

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
  ControlPeer& Peer() { return *peer_; }

 protected:
  TControl(std::string name, std::unique_ptr<ControlPeer> peer);

 private:
  std::string name_;
  std::unique_ptr<ControlPeer> peer_;
};

class TButton final : public TControl {
 public:
  TButton(std::string name, std::unique_ptr<ControlPeer> peer);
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
  TLabel(std::string name, std::unique_ptr<ControlPeer> peer);
  std::string Caption() const;
  // The label sizes itself to its text.
  void SetCaption(const std::string& caption);
  // Repaints at once, without waiting for the message loop.
  void Update();
};

class TImage final : public TControl {
 public:
  TImage(std::string name, std::unique_ptr<ControlPeer> peer);
  ~TImage() override;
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

  // Outer geometry (frame included where a frame exists).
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
  // mrCancel, the form closes once the running handler returns. Otherwise
  // hides the form.
  void Close();
  int ModalResult() const;
  void SetModalResult(int result);

  template <class T>
  T* FindComponent(std::string_view name) const {
    for (const auto& control : controls_)
      if (control->Name() == name) return dynamic_cast<T*>(control.get());
    return nullptr;
  }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;

  FormPeer& Peer() { return *peer_; }

 private:
  friend class TApplication;
  std::unique_ptr<FormPeer> peer_;
  std::vector<std::unique_ptr<TControl>> controls_;
};

}  // namespace platform
