/*
 * Times each request against the last Painted call, which the caller makes after a repaint to
 * restart the frame and clear scheduled_.
 */
#include "platform/shared/gui/RepaintPacer.h"

namespace platform {

using std::chrono::milliseconds;

milliseconds RepaintPacer::Frame(double refreshRate) {
  const double rate = refreshRate > 1 ? refreshRate : 60;
  // The cast drops the fraction: a rate of 60 gives 16 ms.
  return milliseconds(static_cast<milliseconds::rep>(1000 / rate));
}

std::optional<milliseconds> RepaintPacer::Request(Clock::time_point now, milliseconds frame) {
  // Before the first repaint a full frame counts as passed.
  const auto since = lastPaint_ ? std::chrono::duration_cast<milliseconds>(now - *lastPaint_) : frame;
  if (since >= frame) return milliseconds(0);
  if (scheduled_) return std::nullopt;
  scheduled_ = true;
  return frame - since;
}

void RepaintPacer::Painted(Clock::time_point now) {
  lastPaint_ = now;
  scheduled_ = false;
}

}  // namespace platform
