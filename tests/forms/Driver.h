// What a behaviour test does to the program's windows, the way a user does
// it, and what it reads back from them. Each backend's test program supplies
// one driver (TheDriver); the behaviour tests know nothing else of the
// backend's windows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms_test {

// The main window, the install-folder dialog, the folder picker and the
// message box taking input now.
enum class Window { Main, Dialog, Picker, Box };
enum class Key { Enter, Escape, Tab };
enum class BoxIcon { None, Information, Warning, Error, Question };

struct BoxSeen {
  std::string title;
  std::string text;
  BoxIcon icon = BoxIcon::None;
  std::vector<std::string> captions;  // the buttons, in their order
  bool anyDefault = false;            // some button is marked as the default
};

// A repeating timer; it stops when the object goes.
class Ticker {
 public:
  virtual ~Ticker() = default;
};

class Driver {
 public:
  virtual ~Driver() = default;
  // The window is on screen.
  virtual bool Shown(Window window) = 0;
  // The window takes input now: no modal window stands above it.
  virtual bool TakingInput(Window window) = 0;
  // A click on the window's button of that caption.
  virtual void Press(Window window, const std::string& caption) = 0;
  // A click on the window's close box.
  virtual void CloseBox(Window window) = 0;
  // Puts the keyboard focus on the window's button of that caption.
  virtual void Focus(Window window, const std::string& caption) = 0;
  // The caption of the control that has the keyboard focus.
  virtual std::string FocusedCaption() = 0;
  // A press of key on the control that has the keyboard focus.
  virtual void Press(Key key) = 0;
  virtual BoxSeen ReadBox() = 0;
  // Types text over the picker's folder name field.
  virtual void TypeInPicker(const std::string& text) = 0;
  // The picker's folder name field as it reads now.
  virtual std::string PickerName() = 0;

  // A timer that goes on firing inside every modal loop the program enters.
  virtual std::unique_ptr<Ticker> StartTicker(std::function<void()> tick) = 0;
  // Runs act outside the current timer callback, where it may enter a modal
  // loop of its own.
  virtual void Defer(std::function<void()> act) = 0;
};

Driver& TheDriver();

}  // namespace forms_test
