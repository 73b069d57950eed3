// Stands in for the class library's message dialog: the layer's message box
// with the library's Japanese titles, system icons and button captions.
#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/win32/gui/MessageBox.h"
#include "platform/win32/sys/Wide.h"

namespace platform {

namespace {

std::wstring Title(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return L"警告";
    case TMsgDlgType::mtError: return L"エラー";
    case TMsgDlgType::mtInformation: return L"情報";
    case TMsgDlgType::mtConfirmation: return L"確認";
    case TMsgDlgType::mtCustom: break;
  }
  return win32::Widen(Application->Title());
}

const wchar_t* Icon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return IDI_WARNING;
    case TMsgDlgType::mtError: return IDI_ERROR;
    case TMsgDlgType::mtInformation: return IDI_INFORMATION;
    case TMsgDlgType::mtConfirmation: return IDI_QUESTION;
    case TMsgDlgType::mtCustom: break;
  }
  return nullptr;
}

MessageBoxButton Button(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes: return {L"はい(&Y)", mrYes};
    case TMsgDlgBtn::mbNo: return {L"いいえ(&N)", mrNo};
    case TMsgDlgBtn::mbOK: return {L"OK", mrOk};
    case TMsgDlgBtn::mbCancel: return {L"キャンセル", mrCancel};
    case TMsgDlgBtn::mbAbort: return {L"中止(&A)", mrAbort};
    case TMsgDlgBtn::mbRetry: return {L"再試行(&R)", mrRetry};
    case TMsgDlgBtn::mbIgnore: return {L"無視(&I)", mrIgnore};
  }
  return {};
}

}  // namespace

// The program names no help file, so the help context goes nowhere.
int MessageDlg(const std::string& message, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons,
               int /*helpContext*/) {
  std::vector<MessageBoxButton> captions;
  for (TMsgDlgBtn button : buttons) captions.push_back(Button(button));
  return RunMessageBox(Title(type), win32::Widen(message), Icon(type), captions);
}

}  // namespace platform
