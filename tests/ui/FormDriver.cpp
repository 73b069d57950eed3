/*
 * Plays the user at windows that block their caller: a zero-interval timer polls from whatever
 * event loop is running, those of modal dialogs included, and starts the next step's act once its
 * condition holds. Steps are added first, then Start arms the timer, then the caller opens the
 * window or runs the application. The free functions find windows and buttons by object name or
 * caption and click them, for use in conditions and acts.
 */
#include "tests/ui/FormDriver.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>

namespace ui_test {

namespace {
constexpr qint64 kStepTimeoutMs = 20000;
}

Script::Script() {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
}

Script::~Script() { timer_.stop(); }

Script& Script::Step(std::string name, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back({std::move(name), std::move(ready), std::move(act)});
  return *this;
}

void Script::Start() {
  armedAt_ = QDateTime::currentMSecsSinceEpoch();
  timer_.start();
}

void Script::Poll() {
  if (Finished()) {
    timer_.stop();
    return;
  }
  Entry& step = steps_[next_];
  if (!step.ready()) {
    if (QDateTime::currentMSecsSinceEpoch() - armedAt_ > kStepTimeoutMs) {
      // A window that never came leaves nested loops nobody can end.
      std::fprintf(stderr, "timed out waiting for step: %s\n", step.name.c_str());
      std::abort();
    }
    return;
  }
  // Advanced before the act runs: an act that opens a dialog does not return until it closes, and
  // polling in that dialog's loop must already be waiting for the next step.
  ++next_;
  armedAt_ = QDateTime::currentMSecsSinceEpoch();
  // Acting from a timer of its own: the act may open a nested loop, and Qt
  // does not fire a timer again while its own timeout is still running.
  QTimer::singleShot(0, step.act);
}

QWidget* Window(const char* objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String(objectName)) return widget;
  return nullptr;
}

bool IsVisible(const char* objectName) {
  QWidget* window = Window(objectName);
  return window && window->isVisible();
}

// Only the topmost modal window counts, so a message box over the picker makes this false for the
// picker.
bool IsActiveModal(const char* objectName) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->objectName() == QLatin1String(objectName);
}

QMessageBox* ActiveBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

QPushButton* ButtonOf(QWidget* window, const char* objectName) {
  return window ? window->findChild<QPushButton*>(QLatin1String(objectName)) : nullptr;
}

QAbstractButton* BoxButton(QMessageBox* box, const QString& caption) {
  for (QAbstractButton* button : box->buttons())
    if (button->text() == caption) return button;
  return nullptr;
}

void Click(QWidget* widget) {
  if (!widget) {
    std::fprintf(stderr, "click on a widget that does not exist\n");
    std::abort();
  }
  QTest::mouseClick(widget, Qt::LeftButton);
}

// Only queues two steps, which play after Start; folder is captured by value because they run once
// this call has returned.
void ChooseInPicker(Script& script, const std::string& folder) {
  script.Step("dialog up", [] { return IsActiveModal("Form3"); }, [] { Click(ButtonOf(Window("Form3"), "Button2")); });
  script.Step("picker up", [] { return IsActiveModal("SelectDirDlg"); }, [folder] {
    Window("SelectDirDlg")->findChild<QLineEdit*>("DirectoryName")->setText(QString::fromStdString(folder));
    Click(ButtonOf(Window("SelectDirDlg"), "OK"));
  });
}

BoxSeen Inspect(QMessageBox* box) {
  BoxSeen seen{box->windowTitle(), box->text(), box->icon(), {}, false, false};
  for (QAbstractButton* button : box->buttons()) {
    seen.captions << button->text();
    if (auto* push = qobject_cast<QPushButton*>(button)) seen.anyDefault |= push->isDefault() || push->autoDefault();
  }
  // Escape comes after the contents are read. The box must outlive its closing, as its visibility
  // is read afterwards.
  QTest::keyClick(box, Qt::Key_Escape);
  seen.closedByEscape = !box->isVisible();
  return seen;
}

}  // namespace ui_test
