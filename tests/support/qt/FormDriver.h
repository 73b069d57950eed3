// The Qt side of the forms' test driver: the real widgets of the program's
// windows, found by their object names, and clicks on them as a user makes
// them. The shared behaviour tests reach them through QtDriver.cpp; the
// tests of this backend alone use them directly.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "tests/forms/Script.h"

namespace ui_test {

using forms_test::Script;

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
// Opens the folder of that name listed in the folder picker, as a double
// click does; false when none is listed.
bool OpenListedFolder(const QString& name);

}  // namespace ui_test
