// Drives the real windows the way a user would, from inside their event
// loops: a script of steps, each waiting for its condition (a window shown,
// a box up, a status text) and then acting on the real widgets.
#pragma once

#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace ui_test {

class Script {
 public:
  Script();
  ~Script();
  // Once ready() holds, act() runs inside whatever loop is running then; the
  // next step is armed meanwhile, so act() may open a nested loop.
  Script& Step(std::string name, std::function<bool()> ready, std::function<void()> act);
  void Start();
  bool Finished() const { return next_ == steps_.size(); }

 private:
  struct Entry {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Poll();
  std::vector<Entry> steps_;
  std::size_t next_ = 0;
  QTimer timer_;
  qint64 armedAt_ = 0;
};

// The top-level window of that object name, or nullptr.
QWidget* Window(const char* objectName);
bool IsVisible(const char* objectName);
// True when the window of that name is the one taking input now.
bool IsActiveModal(const char* objectName);
// The message box taking input now, or nullptr.
QMessageBox* ActiveBox();
QPushButton* ButtonOf(QWidget* window, const char* objectName);
QAbstractButton* BoxButton(QMessageBox* box, const QString& caption);
// A left click on the widget, delivered as the mouse events a user makes.
void Click(QWidget* widget);

// Presses "手動設定" once the install-folder dialog is up and chooses folder
// by typing it into the picker.
void ChooseInPicker(Script& script, const std::string& folder);

struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QStringList captions;
  bool anyDefault;
  bool closedByEscape;  // pressing Escape made the box go away
};
// Reads the box as shown, then presses Escape on it to see whether that
// answers it.
BoxSeen Inspect(QMessageBox* box);

}  // namespace ui_test
