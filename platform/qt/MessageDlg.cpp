// Stands in for the class library's message dialog: a QMessageBox with the
// library's Japanese titles and button captions, set here rather than taken
// from a toolkit translation, and without the toolkit's default or escape
// button.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Peers.h"

namespace platform {

namespace {

// Shows message boxes whose outcome comes only from a pressed button or from closing the box.
// MessageDlg turns the dialog type and button kinds into a title, an icon and captions with
// results; RunMessageBox shows them in a PlainMessageBox and maps the clicked button back to its
// result. The subclass switches off Qt's own default and escape handling.
class PlainMessageBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) return;  // Escape presses no button
    QMessageBox::keyPressEvent(event);
  }
  // Skips QMessageBox's handler, which refuses to close without an escape button and takes a lone
  // button for one. An OK-only box closed this way therefore gives mrCancel, not mrOk.
  void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    for (QAbstractButton* button : buttons()) {
      if (auto* push = qobject_cast<QPushButton*>(button)) {
        // Both flags go, because a focused auto-default button would still answer Enter. This
        // waits for the show event, since QDialog picks a default while it is being shown.
        push->setAutoDefault(false);
        push->setDefault(false);
      }
    }
  }
};

QString Title(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("警告");
    case TMsgDlgType::mtError: return QStringLiteral("エラー");
    case TMsgDlgType::mtInformation: return QStringLiteral("情報");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("確認");
    case TMsgDlgType::mtCustom: break;
  }
  return ToQString(Application->Title());
}

QMessageBox::Icon Icon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

MessageBoxButton Button(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes: return {QStringLiteral("はい(&Y)"), mrYes};
    case TMsgDlgBtn::mbNo: return {QStringLiteral("いいえ(&N)"), mrNo};
    case TMsgDlgBtn::mbOK: return {QStringLiteral("OK"), mrOk};
    case TMsgDlgBtn::mbCancel: return {QStringLiteral("キャンセル"), mrCancel};
    case TMsgDlgBtn::mbAbort: return {QStringLiteral("中止(&A)"), mrAbort};
    case TMsgDlgBtn::mbRetry: return {QStringLiteral("再試行(&R)"), mrRetry};
    case TMsgDlgBtn::mbIgnore: return {QStringLiteral("無視(&I)"), mrIgnore};
  }
  // Reached only by a value without a case above: an empty caption with result 0.
  return {};
}

}  // namespace

int RunMessageBox(const QString& title, const QString& text, QMessageBox::Icon icon,
                  const std::vector<MessageBoxButton>& buttons) {
  PlainMessageBox box(icon, title, text, QMessageBox::NoButton);
  box.setObjectName(QStringLiteral("MessageDlg"));
  // Markup in a message, such as "<b>", appears literally instead of being detected as rich text.
  box.setTextFormat(Qt::PlainText);
  // Pairs each added button with its result. All share ActionRole, since Qt arranges buttons by
  // role and mixed roles could change the caller's order.
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const MessageBoxButton& button : buttons)
    results.emplace_back(box.addButton(button.caption, QMessageBox::ActionRole), button.result);
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // No listed button was clicked. Callers can get mrCancel even from a box offering only Yes and
  // No.
  return mrCancel;
}

// No help system is named by the program, so the help context goes nowhere.
int MessageDlg(const std::string& message, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
               int /*helpContext*/) {
  std::vector<MessageBoxButton> captions;
  for (TMsgDlgBtn button : buttons) captions.push_back(Button(button));
  return RunMessageBox(Title(type), ToQString(message), Icon(type), captions);
}

}  // namespace platform
