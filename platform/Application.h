// The application object and the screen.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace platform {

class TApplication {
 public:
  // Sets up the toolkit (once per process) for the program of that name: the
  // name the window system knows the program's windows by (on X11 their class,
  // by which the program's desktop entry claims them). Empty: the program
  // file's name.
  void Initialize(const std::string& programName = {});
  // The program's desktop entry without ".desktop", set before Initialize:
  // the app id by which a Wayland shell finds the entry's name and icon.
  std::string DesktopEntry;

  // Creates a form of class T, fires its OnCreate, and makes the first form
  // created the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T();
    Adopt(reference);
  }

  // Shows the main form and runs the message loop until it closes.
  void Run();
  // Ends the message loop once the running handlers have returned.
  void Terminate();
  // Processes every pending window message and returns.
  void ProcessMessages();
  // The default exception display: an error box titled Title() showing the
  // exception's text (with "." added by the rule of ExceptionDisplayText).
  void ShowException(const std::exception& error);

  // The program file's name without folder and from its first "." on, every
  // character after the first in lower case.
  std::string Title() const;
  TForm* MainForm() const { return mainForm_; }
  TApplication();
  // Destroys the forms created through CreateForm, the last one first.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

 private:
  void Adopt(TForm* form);
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;

// The exception display's text: "." is appended when the text is not empty
// and its last byte sorts after ".".
std::string ExceptionDisplayText(const std::string& message);
// The title rule applied to a program path.
std::string TitleFromProgramPath(const std::string& programPath);

// Runs an event handler behind the layer's edge: an exception is shown by
// Application->ShowException and goes no further.
void InvokeHandler(const TNotifyEvent& handler);

class TScreen {
 public:
  int Width() const;
  int Height() const;
};

extern TScreen* Screen;

}  // namespace platform
