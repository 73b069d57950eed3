// The one message box behind MessageDlg and the exception display.
#pragma once

#include <QMessageBox>
#include <QString>
#include <utility>
#include <vector>

namespace platform {

struct MessageBoxButton {
  QString caption;
  int result;
};

// Shows a modal box with exactly these buttons, in this order, none of them
// default and none pressed by Escape or the close box; returns the result of
// the button pressed, or mrCancel when the box was closed otherwise.
int RunMessageBox(const QString& title, const QString& text, QMessageBox::Icon icon,
                  const std::vector<MessageBoxButton>& buttons);

}  // namespace platform
