// A label's repaint pacing on its own: the frame of a display's rate, and
// which of a run of repaints asked for at given times paint at once, which
// wait for the next frame and which join a repaint already waiting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/shared/gui/RepaintPacer.h"

namespace {

using platform::RepaintPacer;
using std::chrono::milliseconds;

TEST(RepaintPacerTest, FrameIsOneRefreshOfTheDisplayAndSixtyHertzWhenTheRateIsUnknown) {
  struct Case {
    double rate;
    milliseconds frame;
  } cases[] = {{60, milliseconds(16)},    {50, milliseconds(20)}, {144, milliseconds(6)},
               {59.94, milliseconds(16)}, {0, milliseconds(16)},  {1, milliseconds(16)}};
  for (const Case& c : cases) EXPECT_EQ(RepaintPacer::Frame(c.rate), c.frame) << c.rate;
}

// One event of a run: a repaint asked for, or the scheduled repaint done.
struct Event {
  int at;  // milliseconds from the run's start
  bool scheduledPaint = false;
  std::optional<int> expected = std::nullopt;  // for a request: its answer
};

void RunEvents(const std::string& name, const std::vector<Event>& events) {
  SCOPED_TRACE(name);
  const milliseconds frame(20);
  const RepaintPacer::Clock::time_point start{};
  RepaintPacer pacer;
  for (const Event& event : events) {
    const auto now = start + milliseconds(event.at);
    if (event.scheduledPaint) {
      pacer.Painted(now);
      continue;
    }
    const std::optional<milliseconds> answer = pacer.Request(now, frame);
    const std::optional<int> got =
        answer ? std::optional<int>(static_cast<int>(answer->count())) : std::nullopt;
    EXPECT_EQ(got, event.expected) << "request at " << event.at;
    if (got == 0) pacer.Painted(now);  // what a backend does with "at once"
  }
}

TEST(RepaintPacerTest, RepaintsWithinAFrameMergeIntoOneAtTheNextFrame) {
  constexpr bool kPaint = true;
  RunEvents("the first repaint is at once", {{0, false, 0}});
  RunEvents("a frame apart, each at once", {{0, false, 0}, {20, false, 0}, {45, false, 0}});
  RunEvents("within the frame, one waits for the rest of it, the others join it",
            {{0, false, 0}, {5, false, 15}, {9, false, std::nullopt}, {19, false, std::nullopt}});
  RunEvents("after the merged repaint, the next waits a frame from it",
            {{0, false, 0}, {5, false, 15}, {20, kPaint}, {30, false, 10}});
  RunEvents("a scheduled repaint running late gives way to one at once",
            {{0, false, 0}, {5, false, 15}, {27, false, 0}, {30, false, 17}});
}

}  // namespace
