#include "ui/window_place.h"

#include <algorithm>

namespace {

// Along one axis: start at, size long, within [from, from + length).
int FitAlong(int at, int size, int from, int length) {
  // The far edge first, then the near one: a frame longer than the area starts at its start.
  return std::max(from, std::min(at, from + length - size));
}

}  // namespace

QPoint PlaceWithin(const QRect& frame, const QRect& available) {
  return {FitAlong(frame.x(), frame.width(), available.x(), available.width()),
          FitAlong(frame.y(), frame.height(), available.y(), available.height())};
}
