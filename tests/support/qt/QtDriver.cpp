// The forms' test driver on the Qt backend: the windows by their object
// names, clicks and keys as QTest delivers them, and Qt timers that go on
// firing inside every nested event loop.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "tests/forms/Driver.h"
#include "tests/support/qt/FormDriver.h"

namespace forms_test {
namespace {

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

// The name for Box serves only the message in Existing, since Find looks a box up in another way.
const char* ObjectName(Window window) {
  switch (window) {
    case Window::Main:
      return "Form1";
    case Window::Dialog:
      return "Form3";
    case Window::Picker:
      return "SelectDirDlg";
    case Window::Box:
      break;
  }
  return "MessageDlg";
}

// A box is found by being the active modal message box, not by name, so one covered by another
// modal window is not found.
QWidget* Find(Window window) {
  if (window == Window::Box) return ui_test::ActiveBox();
  return ui_test::Window(ObjectName(window));
}

// Aborts when the window is missing, so callers use the result without a check.
QWidget* Existing(Window window) {
  QWidget* widget = Find(window);
  if (!widget) {
    std::fprintf(stderr, "no window %s\n", ObjectName(window));
    std::abort();
  }
  return widget;
}

// Searches nested children as well and takes the first button whose whole text is equal, any &
// mnemonic mark included. Like Existing, it never returns nullptr.
QAbstractButton* ButtonWithCaption(Window window, const std::string& caption) {
  for (QAbstractButton* button : Existing(window)->findChildren<QAbstractButton*>())
    if (button->text() == ToQString(caption)) return button;
  std::fprintf(stderr, "no button %s\n", caption.c_str());
  std::abort();
}

QLineEdit* PickerNameField() {
  return Existing(Window::Picker)->findChild<QLineEdit*>("DirectoryName");
}

// Qt's Critical is the driver's Error; a box without an icon gives None.
BoxIcon IconOf(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Information:
      return BoxIcon::Information;
    case QMessageBox::Warning:
      return BoxIcon::Warning;
    case QMessageBox::Critical:
      return BoxIcon::Error;
    case QMessageBox::Question:
      return BoxIcon::Question;
    case QMessageBox::NoIcon:
      break;
  }
  return BoxIcon::None;
}

class QtTicker final : public Ticker {
 public:
  explicit QtTicker(std::function<void()> tick) {
    // A zero interval fires each time the event loop has handled its waiting events, in nested
    // loops too, so ticks go on while a modal window is open.
    timer_.setInterval(0);
    // The connection belongs to timer_, so destroying the ticker ends the ticks.
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start();
  }

 private:
  QTimer timer_;
};

class QtDriver final : public Driver {
 public:
  // Uses Find and not Existing, so a window that is not there counts as not shown and does not
  // abort the test.
  bool Shown(Window window) override {
    QWidget* widget = Find(window);
    return widget && widget->isVisible();
  }
  bool TakingInput(Window window) override {
    QWidget* modal = QApplication::activeModalWidget();
    // The main window takes input only while no modal window is up; any other must itself be the
    // active modal one. With a box open over the dialog, only Box gives true.
    if (window == Window::Main) return Shown(window) && !modal;
    return modal && modal == Find(window);
  }
  void Press(Window window, const std::string& caption) override {
    ui_test::Click(ButtonWithCaption(window, caption));
  }
  // Sends the window a close event, which its own handler may refuse.
  void CloseBox(Window window) override { Existing(window)->close(); }
  void Focus(Window window, const std::string& caption) override {
    ButtonWithCaption(window, caption)->setFocus();
  }
  // Empty both when nothing has the focus and when the focus is on something other than a button.
  std::string FocusedCaption() override {
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button ? button->text().toStdString() : "";
  }
  void Press(Key key) override {
    // The key goes to the focused widget, else to the active modal window, else to the active
    // window, so that a window in which nothing has the focus still gets it.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeModalWidget();
    if (!target) target = QApplication::activeWindow();
    switch (key) {
      case Key::Enter:
        // Key_Return is the main Enter key; Qt names the keypad's Key_Enter.
        QTest::keyClick(target, Qt::Key_Return);
        return;
      case Key::Escape:
        QTest::keyClick(target, Qt::Key_Escape);
        return;
      case Key::Tab:
        QTest::keyClick(target, Qt::Key_Tab);
        return;
    }
  }
  BoxSeen ReadBox() override {
    auto* box = qobject_cast<QMessageBox*>(Existing(Window::Box));
    BoxSeen seen{box->windowTitle().toStdString(), box->text().toStdString(), IconOf(box->icon()), {}, false};
    for (QAbstractButton* button : box->buttons()) {
      seen.captions.push_back(button->text().toStdString());
      // Only push buttons can be default. autoDefault counts as well, because such a button
      // becomes the dialog's default once it has the focus.
      if (auto* push = qobject_cast<QPushButton*>(button))
        seen.anyDefault |= push->isDefault() || push->autoDefault();
    }
    return seen;
  }
  // setText replaces the whole content and emits textChanged but not textEdited, so code listening
  // only for the latter does not notice it.
  void TypeInPicker(const std::string& text) override { PickerNameField()->setText(ToQString(text)); }
  std::string PickerName() override { return PickerNameField()->text().toStdString(); }
  std::unique_ptr<Ticker> StartTicker(std::function<void()> tick) override {
    return std::make_unique<QtTicker>(std::move(tick));
  }
  // Qt fires no timer again while its own timeout still runs, so an act that
  // opens a nested loop runs from a timer of its own.
  void Defer(std::function<void()> act) override { QTimer::singleShot(0, std::move(act)); }
};

}  // namespace

// Made at the first call and kept until the process ends. The driver has no fields of its own, so
// tests sharing it pass no state on through it.
Driver& TheDriver() {
  static QtDriver driver;
  return driver;
}

}  // namespace forms_test
