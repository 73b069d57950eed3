// The toolkit-free rule of the message box: which button Escape presses.
#include "platform/Forms.h"
#include "platform/gui/Backend.h"

namespace platform {

const MessageBoxButton* EscapeButton(const std::vector<MessageBoxButton>& buttons) {
  return buttons.size() == 1 && buttons.front().result == mrOk ? &buttons.front() : nullptr;
}

}  // namespace platform
