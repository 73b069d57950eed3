// A label's repaints at the display's rate, whatever the toolkit: a repaint
// asked for within one frame of the last one waits for the next frame, and
// every repaint asked for meanwhile joins that one, which then shows what
// the label holds by that time.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

class RepaintPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The length of one frame of a display refreshing that many times a
  // second; a rate the system does not know (0, or 1 for "the default")
  // counts as 60.
  static std::chrono::milliseconds Frame(double refreshRate);

  // A repaint asked for at now. Returns zero when the label is to repaint at
  // once (a frame has passed since the last repaint; a scheduled repaint,
  // running late, is then cancelled), the wait before the next frame's
  // repaint when one is to be scheduled, and nothing when one is already
  // scheduled.
  std::optional<std::chrono::milliseconds> Request(Clock::time_point now, std::chrono::milliseconds frame);
  // The label repainted at now, at once or for its scheduled repaint.
  void Painted(Clock::time_point now);

 private:
  std::optional<Clock::time_point> lastPaint_;
  bool scheduled_ = false;
};

}  // namespace platform
