/*
 * Finds live widgets by object name and acts on them through QTest or their own signals. Nothing
 * is remembered between calls, so a lookup reflects the windows of that moment. A failed lookup
 * gives nullptr, which ButtonOf passes on and Click turns into an abort.
 */
#include "tests/support/qt/FormDriver.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

namespace ui_test {

QWidget* Window(const char* objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String(objectName)) return widget;
  return nullptr;
}

bool IsVisible(const char* objectName) {
  QWidget* window = Window(objectName);
  return window && window->isVisible();
}

bool IsActiveModal(const char* objectName) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->objectName() == QLatin1String(objectName);
}

QMessageBox* ActiveBox() {
  // Also nullptr when the active modal window is not a message box.
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

QPushButton* ButtonOf(QWidget* window, const char* objectName) {
  return window ? window->findChild<QPushButton*>(QLatin1String(objectName)) : nullptr;
}

bool OpenListedFolder(const QString& name) {
  QWidget* picker = Window("SelectDirDlg");
  auto* folders = picker ? picker->findChild<QTreeWidget*>("Folders") : nullptr;
  if (!folders) return false;
  const QList<QTreeWidgetItem*> found = folders->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return false;
  // Emits the signal itself, with no mouse events; of several folders with the name, the first
  // found is opened.
  emit folders->itemActivated(found.front(), 0);
  return true;
}

QAbstractButton* BoxButton(QMessageBox* box, const QString& caption) {
  // The comparison is with the full text, including any & that marks a mnemonic.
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

}  // namespace ui_test
