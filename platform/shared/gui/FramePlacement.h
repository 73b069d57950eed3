// Where a form's window goes once the window system's frame around it is
// known. The program places and sizes a form by its outer rectangle, the
// frame's; a window manager tells the frame only after it has framed the
// window, so the backend reports the frame as it learns it and applies the
// client rectangle this rule gives.
#pragma once

namespace platform {

struct FrameExtents {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return left + right; }
  int Height() const { return top + bottom; }
  bool operator==(const FrameExtents&) const = default;
};

struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Where the program centres a window, and the layer a dialog of its own, of
// that outer length on a screen of that length: the division truncates
// toward zero.
int Centred(int screen, int length);

class FramePlacement {
 public:
  // A form designed by its outer size keeps that size whatever the frame; a
  // form designed by its client size grows by the frame. Until a frame is
  // known the window has none.
  FramePlacement(WindowRect design, bool sizeIsClient);

  // The outer rectangle: the frame's once it is known, else the window's own.
  WindowRect Outer() const;
  // The client rectangle, on the screen, that gives that outer rectangle.
  WindowRect Client() const;
  const FrameExtents& Frame() const { return frame_; }

  // Puts the outer rectangle's corner at left, top.
  void Move(int left, int top);
  // The frame as the window system now draws it, on a screen of that size.
  // Returns whether the client rectangle changed. A window that was centred
  // on the screen for the size it had is centred again for its new outer
  // size; any other keeps its outer corner where the program put it.
  bool FrameKnown(const FrameExtents& frame, int screenWidth, int screenHeight);

 private:
  int outerWidth() const;
  int outerHeight() const;

  int left_, top_;
  int width_, height_;  // the design's size: outer or client, as sizeIsClient says
  bool sizeIsClient_;
  FrameExtents frame_;
};

}  // namespace platform
