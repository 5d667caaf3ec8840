// The main window's opening size on the screen it opens on. The context asks
// for 1440 × 900 with a floor of 1200 × 760; on a laptop's 1366 × 768 both
// would put the window's edges (and the page's right column and executor
// bar) off the screen, so each is cut to the monitor's work area.
#pragma once

#include <algorithm>

namespace brivane::host {

struct WindowSize {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

// `area_width` / `area_height`: the monitor's work area (without panels);
// 0 or less when unknown, which keeps the asked sizes.
inline WindowSize fit_to_work_area(WindowSize asked, int area_width, int area_height) {
  auto fit = [](int size, int area) { return area > 0 ? std::min(size, area) : size; };
  WindowSize out;
  out.width = fit(asked.width, area_width);
  out.height = fit(asked.height, area_height);
  out.min_width = std::min(fit(asked.min_width, area_width), out.width);
  out.min_height = std::min(fit(asked.min_height, area_height), out.height);
  return out;
}

}  // namespace brivane::host
