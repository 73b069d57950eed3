/*
 * Combines a modal flag, a result and a handler count into one end test.
 */
#include "platform/shared/gui/ModalState.h"

namespace platform {

void ModalState::Begin() {
  result_ = kNoResult;
  modal_ = true;
}

void ModalState::End() {
  // The result stays, since ShowModal reads it after End.
  modal_ = false;
}

bool ModalState::Over() const {
  return modal_ && result_ != kNoResult && runningHandlers_ == 0;
}

}  // namespace platform
