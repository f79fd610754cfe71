// Where a window opens: where its layout puts it, unless its frame would then not lie whole on
// the screen's available area; then as near to that place as it fits.
#pragma once

#include <QPoint>
#include <QRect>

// The top-left corner for a frame of frame's size, as near to frame's own as keeps it within
// available: moved left or up, as far as needed, when it reaches past the right or bottom edge,
// right or down when it starts before the left or top edge, and at available's left or top
// edge along an axis where it is larger than available. Both in the same coordinates (a
// screen's device-independent pixels).
QPoint PlaceWithin(const QRect& frame, const QRect& available);
