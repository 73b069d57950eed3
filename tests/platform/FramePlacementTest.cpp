// The frame rule on its own: outer size kept or grown by the frame, centred
// windows centred again by their frame's size, other corners kept.
#include <gtest/gtest.h>

#include "platform/shared/gui/FramePlacement.h"

namespace platform {
namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr FrameExtents kOpenboxNormal{1, 20, 1, 5};
constexpr FrameExtents kOpenboxDialog{1, 20, 1, 1};

int Centred(int screen, int length) {
  return (screen - length) / 2;
}

struct Case {
  const char* what;
  WindowRect design;
  bool sizeIsClient;
  bool centre;  // the program centres the window for the size it knows before the frame
  FrameExtents frame;
  WindowRect outer;  // expected once the frame is known
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

class FramePlacementCase : public ::testing::TestWithParam<Case> {};

TEST_P(FramePlacementCase, OuterAndClientOnceTheFrameIsKnown) {
  const Case& c = GetParam();
  FramePlacement placement(c.design, c.sizeIsClient);
  if (c.centre)
    placement.Move(Centred(kScreenWidth, placement.Outer().width),
                   Centred(kScreenHeight, placement.Outer().height));
  placement.FrameKnown(c.frame, kScreenWidth, kScreenHeight);
  EXPECT_EQ(placement.Outer(), c.outer);
  const WindowRect client = placement.Client();
  EXPECT_EQ(client.left, c.outer.left + c.frame.left);
  EXPECT_EQ(client.top, c.outer.top + c.frame.top);
  EXPECT_EQ(client.width, c.outer.width - c.frame.left - c.frame.right);
  EXPECT_EQ(client.height, c.outer.height - c.frame.top - c.frame.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramePlacementCase,
    ::testing::Values(
        // The main window: its outer size is the design's, so its centre is right before the frame.
        Case{"outer size, centred", {576, 696, 534, 272}, false, true, kOpenboxNormal, {245, 248, 534, 272}},
        // The dialog grows by its frame and is centred again: (1024-420)/2, (768-196)/2.
        Case{"client size, centred", {0, 0, 418, 175}, true, true, kOpenboxDialog, {302, 286, 420, 196}},
        Case{"client size, odd growth", {0, 0, 418, 175}, true, true, {2, 23, 3, 4}, {300, 283, 423, 202}},
        Case{"client size at a corner", {10, 20, 418, 175}, true, false, kOpenboxDialog, {10, 20, 420, 196}},
        Case{"outer size at a corner", {-40, 7, 534, 272}, false, false, kOpenboxNormal, {-40, 7, 534, 272}},
        Case{"no window manager", {0, 0, 418, 175}, true, true, {}, {303, 296, 418, 175}}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& letter : name)
        if (!std::isalnum(static_cast<unsigned char>(letter))) letter = '_';
      return name;
    });

// A window wider than the screen is centred at a negative left, kept as it is.
TEST(FramePlacement, WindowWiderThanTheScreenKeepsItsNegativeCorner) {
  FramePlacement placement({0, 0, 534, 272}, false);
  placement.Move(Centred(400, 534), Centred(300, 272));
  placement.FrameKnown(kOpenboxNormal, 400, 300);
  EXPECT_EQ(placement.Outer(), (WindowRect{-67, 14, 534, 272}));
}

// A frame told again changes nothing; a new frame is applied once.
TEST(FramePlacement, ReportsAChangeOnlyWhenTheClientMoves) {
  FramePlacement placement({0, 0, 418, 175}, true);
  placement.Move(Centred(kScreenWidth, 418), Centred(kScreenHeight, 175));
  EXPECT_FALSE(placement.FrameKnown({}, kScreenWidth, kScreenHeight));
  EXPECT_TRUE(placement.FrameKnown(kOpenboxDialog, kScreenWidth, kScreenHeight));
  EXPECT_FALSE(placement.FrameKnown(kOpenboxDialog, kScreenWidth, kScreenHeight));
  EXPECT_EQ(placement.Frame(), kOpenboxDialog);
}

// Once the frame is known the program's own centring uses the outer size,
// and a later frame of the same size leaves it where it is.
TEST(FramePlacement, LaterShowingsCentreByTheKnownFrame) {
  FramePlacement placement({0, 0, 418, 175}, true);
  placement.FrameKnown(kOpenboxDialog, kScreenWidth, kScreenHeight);
  placement.Move(Centred(kScreenWidth, placement.Outer().width),
                 Centred(kScreenHeight, placement.Outer().height));
  EXPECT_EQ(placement.Outer(), (WindowRect{302, 286, 420, 196}));
  EXPECT_EQ(placement.Client(), (WindowRect{303, 306, 418, 175}));
}

}  // namespace
}  // namespace platform
