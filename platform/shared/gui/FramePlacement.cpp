// The frame rule of every form's window: outer size kept or grown by the
// frame, and a centred window centred again by its frame's size.
#include "platform/shared/gui/FramePlacement.h"

namespace platform {

int Centred(int screen, int length) {
  return (screen - length) / 2;
}

FramePlacement::FramePlacement(WindowRect design, bool sizeIsClient)
    : left_(design.left),
      top_(design.top),
      width_(design.width),
      height_(design.height),
      sizeIsClient_(sizeIsClient) {}

int FramePlacement::outerWidth() const {
  return sizeIsClient_ ? width_ + frame_.Width() : width_;
}
int FramePlacement::outerHeight() const {
  return sizeIsClient_ ? height_ + frame_.Height() : height_;
}

WindowRect FramePlacement::Outer() const {
  return {left_, top_, outerWidth(), outerHeight()};
}

WindowRect FramePlacement::Client() const {
  return {left_ + frame_.left, top_ + frame_.top, outerWidth() - frame_.Width(),
          outerHeight() - frame_.Height()};
}

void FramePlacement::Move(int left, int top) {
  left_ = left;
  top_ = top;
}

bool FramePlacement::FrameKnown(const FrameExtents& frame, int screenWidth, int screenHeight) {
  if (frame == frame_) return false;
  // Both tests must run before frame_ changes, since a client-sized form's outer size depends on
  // it. Each axis is judged alone. A client-sized form 400 wide on a 1000 wide screen sits at 300;
  // a frame of 5 left and 5 right makes it 410 wide and moves it to 295.
  const bool centredAcross = left_ == Centred(screenWidth, outerWidth());
  const bool centredDown = top_ == Centred(screenHeight, outerHeight());
  const WindowRect before = Client();
  frame_ = frame;
  if (centredAcross) left_ = Centred(screenWidth, outerWidth());
  if (centredDown) top_ = Centred(screenHeight, outerHeight());
  // In that example the client's left is 295 + 5, still 300, so a new frame alone need not count
  // as a change.
  return Client() != before;
}

}  // namespace platform
