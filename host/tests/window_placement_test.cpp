/*
 * Checks where a window of a given size lands when centred on a monitor's work area. The table
 * pairs each work area, size limit and scale factor with the expected top-left corner, and one
 * loop runs all of them against the same minimum size.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

namespace nolvi {
namespace {

TEST(CentredWindowPosition, CentresOnTheWorkAreaWithoutShrinking) {
  constexpr Size kInner{1280, 800};
  constexpr Size kMin{800, 600};
  struct Case {
    const char* what;
    Rect work_area;
    Size inner;
    std::optional<Size> max;
    int scale;
    Point expected;
  };
  // Each coordinate is the work area's origin plus half the surplus: below the panel, 27 + (1053 -
  // 800) / 2 = 27 + 126 = 153. A window larger than the area gets a negative offset, (1024 - 1280)
  // / 2 = -128, and halves round towards zero, so -3 / 2 is -1. Limits apply before centring:
  // 500x400 becomes 800x600, hence (1920 - 800) / 2 = 560. Scale 2 leaves 320, 140 unchanged, so
  // positions use the work area's units.
  const Case cases[] = {
      {"larger display", {0, 0, 1920, 1080}, kInner, std::nullopt, 1, {320, 140}},
      {"work area below a top panel", {0, 27, 1920, 1053}, kInner, std::nullopt, 1, {320, 153}},
      {"second monitor to the right", {1920, 0, 2560, 1440}, kInner, std::nullopt, 1, {2560, 320}},
      {"display smaller than the window", {0, 0, 1024, 768}, kInner, std::nullopt, 1, {-128, -16}},
      {"odd surplus truncates", {0, 0, 1281, 803}, kInner, std::nullopt, 1, {0, 1}},
      {"odd deficit truncates towards zero", {0, 0, 1279, 797}, kInner, std::nullopt, 1, {0, -1}},
      {"scale factor 2", {0, 0, 1920, 1080}, kInner, std::nullopt, 2, {320, 140}},
      {"scale 2, smaller display", {0, 0, 1280, 720}, kInner, std::nullopt, 2, {0, -40}},
      {"scale 2, odd origin", {1, 1, 1283, 803}, kInner, std::nullopt, 2, {2, 2}},
      {"inner size below the minimum", {0, 0, 1920, 1080}, {500, 400}, std::nullopt, 1, {560, 240}},
      {"inner size above a maximum", {0, 0, 1920, 1080}, kInner, Size{1000, 700}, 1, {460, 190}},
  };
  for (const Case& c : cases) {
    // kMin is passed for every row, so an inner size under 800x600 is raised even where the row
    // does not mention it.
    const Point at = centred_window_position(c.work_area, c.inner, kMin, c.max, c.scale);
    EXPECT_EQ(at.x, c.expected.x) << c.what;
    EXPECT_EQ(at.y, c.expected.y) << c.what;
  }
}

}  // namespace
}  // namespace nolvi
