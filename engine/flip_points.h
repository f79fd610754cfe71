// Where the acceptance test e^x > U flips, so that the run decides it with one comparison and
// computes no exponential. The points are those of the x87 exponential of the GNU C library
// (expl), with which the program's results were first defined; make_flip_points writes them
// to flip_points.cpp, and a test regenerates them and checks that each flip is clean.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace engine::detail {

// One point per fraction draw r = 0 … 32766.
constexpr std::int32_t kFlipPointCount = 32767;

// kFlipPoints[r]: the least extended x with e^x > U, U = r / 32767 rounded to double. Every
// point is negative. For r = 0 it is where e^x stops underflowing to 0.
extern const numeric::X87Bits kFlipPoints[kFlipPointCount];

// The least extended x > 0 at which e^x overflows the extended range.
extern const numeric::X87Bits kOverflowPoint;

// The same points as extended values, converted once, for the run to compare with.
struct TFlipPointValues {
  numeric::Extended flip[kFlipPointCount];
  numeric::Extended highestFlip;  // flip[kFlipPointCount − 1], the point of the largest U
  numeric::Extended overflow;
};
const TFlipPointValues& FlipPointValues();

}  // namespace engine::detail
