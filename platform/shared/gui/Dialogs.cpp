// The toolkit-free part of the message dialog: its Japanese titles and button
// captions, set here rather than taken from a toolkit translation.
#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/shared/gui/Backend.h"

namespace platform {

namespace {

std::string Title(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "警告";
    case TMsgDlgType::mtError:
      return "エラー";
    case TMsgDlgType::mtInformation:
      return "情報";
    case TMsgDlgType::mtConfirmation:
      return "確認";
    case TMsgDlgType::mtCustom:
      break;
  }
  return Application->Title();
}

MessageBoxButton Button(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes:
      return {"はい(&Y)", mrYes};
    case TMsgDlgBtn::mbNo:
      return {"いいえ(&N)", mrNo};
    case TMsgDlgBtn::mbOK:
      return {"OK", mrOk};
    case TMsgDlgBtn::mbCancel:
      return {"キャンセル", mrCancel};
    case TMsgDlgBtn::mbAbort:
      return {"中止(&A)", mrAbort};
    case TMsgDlgBtn::mbRetry:
      return {"再試行(&R)", mrRetry};
    case TMsgDlgBtn::mbIgnore:
      return {"無視(&I)", mrIgnore};
  }
  return {};
}

}  // namespace

// The program names no help file, so the help context goes nowhere.
int MessageDlg(const std::string& message, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
               int /*helpContext*/) {
  std::vector<MessageBoxButton> captions;
  for (TMsgDlgBtn button : buttons) captions.push_back(Button(button));
  return RunMessageBox(Title(type), message, type, captions);
}

}  // namespace platform
