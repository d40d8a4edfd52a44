#include "window_placement.h"

#include <algorithm>

namespace nolvi {
namespace {

int clamp_length(int length, int minimum, std::optional<int> maximum) {
  if (maximum) length = std::min(length, *maximum);
  return std::max(length, minimum);
}

// One axis of the rule; integer division truncates towards zero, as the rule
// wants for a window larger than the work area.
int centred_start(int area_start, int area_length, int window_length, int scale) {
  const int physical_start = area_start * scale + (area_length * scale - window_length * scale) / 2;
  return physical_start / scale;
}

}  // namespace

Point centred_window_position(const Rect& work_area, Size inner_size, Size min_size,
                              std::optional<Size> max_size, int scale) {
  if (scale < 1) scale = 1;
  const int width = clamp_length(inner_size.width, min_size.width,
                                 max_size ? std::optional(max_size->width) : std::nullopt);
  const int height = clamp_length(inner_size.height, min_size.height,
                                  max_size ? std::optional(max_size->height) : std::nullopt);
  return {centred_start(work_area.x, work_area.width, width, scale),
          centred_start(work_area.y, work_area.height, height, scale)};
}

}  // namespace nolvi
