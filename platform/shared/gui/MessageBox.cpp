// The toolkit-free rule of the message box: which button Escape presses.
#include "platform/Forms.h"
#include "platform/shared/gui/Backend.h"

namespace platform {

const MessageBoxButton* EscapeButton(const std::vector<MessageBoxButton>& buttons) {
  for (const int answer : {mrCancel, mrNo, mrOk})
    for (const MessageBoxButton& button : buttons)
      if (button.result == answer) return &button;
  return nullptr;
}

}  // namespace platform
