// Where the main window opens: centred on the primary monitor's work area.
#pragma once

#include <optional>

#include "app_config.h"

namespace nolvi {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Point {
  int x = 0;
  int y = 0;
};

// Clamps the inner size between minimum and maximum, converts it and the work
// area (both logical) to physical pixels at `scale`, places the top-left corner
// at the work area's corner plus half the difference (signed, truncating towards
// zero) and converts back to logical pixels. Never shrinks the window to fit.
Point centred_window_position(const Rect& work_area, Size inner_size, Size min_size,
                              std::optional<Size> max_size, int scale);

}  // namespace nolvi
