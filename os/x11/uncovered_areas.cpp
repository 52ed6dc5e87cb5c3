#include "os/x11/uncovered_areas.h"

#include <algorithm>
#include <utility>

namespace tolmira::os::x11 {

std::vector<ScreenRect> uncoveredAreas(const ScreenRect& box, const std::vector<ScreenRect>& covers) {
  const double right = box.x + box.width, bottom = box.y + box.height;
  // Bands between the covers' top and bottom edges: within one band every
  // cover spans it wholly or not at all.
  std::vector<double> edges{box.y, bottom};
  for (const ScreenRect& c : covers) {
    edges.push_back(std::clamp(c.y, box.y, bottom));
    edges.push_back(std::clamp(c.y + c.height, box.y, bottom));
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<ScreenRect> uncovered;
  for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
    const double top = edges[band], end = edges[band + 1];
    std::vector<std::pair<double, double>> spans;
    for (const ScreenRect& c : covers) {
      if (c.y > top || c.y + c.height < end) continue;
      const double left = std::max(c.x, box.x), stop = std::min(c.x + c.width, right);
      if (left < stop) spans.emplace_back(left, stop);
    }
    std::sort(spans.begin(), spans.end());
    double x = box.x;
    for (const auto& [left, stop] : spans) {
      if (left > x) uncovered.push_back({x, top, left - x, end - top});
      x = std::max(x, stop);
    }
    if (x < right) uncovered.push_back({x, top, right - x, end - top});
  }
  return uncovered;
}

}  // namespace tolmira::os::x11
