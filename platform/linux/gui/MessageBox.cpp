// The message box behind the class library's message dialog and exception
// display: a QMessageBox without the toolkit's default button, whose
// Escape presses the button that EscapeButton names, if any.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "platform/Forms.h"
#include "platform/linux/gui/Peers.h"
#include "platform/shared/gui/Backend.h"

namespace platform {

namespace {

class PlainMessageBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  QAbstractButton* escapeButton = nullptr;

 protected:
  // Escape is consumed here even when escapeButton is null, so it then does nothing; passed on to
  // the base class, it could still reject the dialog.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) {
      if (escapeButton) escapeButton->click();
      return;
    }
    // Without a default button, Enter presses the focused one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // Auto-repeat is ignored, so an Enter key still held down from an earlier window does not
      // answer this box.
      if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && !event->isAutoRepeat())
        focused->click();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  // QMessageBox ignores the close box when it finds no escape button of its own; going straight to
  // QDialog lets it reject the box, with no button clicked.
  void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
  // Runs after the base class because the dialog picks its default button on being shown.
  // Auto-default is cleared too, or a button would become the default again on gaining focus.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    for (QAbstractButton* button : buttons()) {
      if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setAutoDefault(false);
        push->setDefault(false);
      }
    }
  }
};

QMessageBox::Icon Icon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

int RunMessageBox(const std::string& title, const std::string& text, TMsgDlgType type,
                  const std::vector<MessageBoxButton>& buttons) {
  PlainMessageBox box(Icon(type), ToQString(title), ToQString(text), QMessageBox::NoButton);
  box.setObjectName(QStringLiteral("MessageDlg"));
  box.setTextFormat(Qt::PlainText);
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const MessageBoxButton& button : buttons) {
    results.emplace_back(box.addButton(ToQString(button.caption), QMessageBox::ActionRole), button.result);
    // EscapeButton's result is matched by address, so the loop must take each element by
    // reference: a copy would never match.
    if (&button == EscapeButton(buttons)) box.escapeButton = results.back().first;
  }
  MakeDialogWindow(box);
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // Reached when no button was clicked, as after the close box.
  return mrCancel;
}

}  // namespace platform
