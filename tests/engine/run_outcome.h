// What a test sees of one run: the moves delivered, the result or the fault, and whether it was
// stopped; and the generator states that a given number of draws leads to.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/anneal.h"

namespace enginetest {

struct Outcome {
  std::vector<engine::TAcceptedMove> moves;
  std::optional<engine::TAnnealResult> result;  // empty when the run faulted or was stopped
  std::optional<engine::FaultKind> fault;
  bool stopped = false;
};

// Runs the engine, through the control overload when control is given.
inline Outcome Observe(const engine::TAnnealParams& params, engine::TRandomSource& rng,
                       engine::TRunControl* control = nullptr) {
  Outcome out;
  const auto sink = [&](const engine::TAcceptedMove& m) { out.moves.push_back(m); };
  try {
    out.result = control ? engine::AnnealRun(params, rng, sink, *control)
                         : engine::AnnealRun(params, rng, sink);
  } catch (const engine::ArithmeticFault& fault) {
    out.fault = fault.kind();
  } catch (const engine::RunStopped&) {
    out.stopped = true;
  }
  return out;
}

// The generator after `draws` draws from a fresh one.
inline engine::TRandomSource AfterDraws(std::int64_t draws) {
  engine::TRandomSource rng;
  for (std::int64_t i = 0; i < draws; ++i) rng.NextBelow(100);
  return rng;
}
inline std::uint32_t StateAfter(std::int64_t draws) {
  return AfterDraws(draws).State();
}

inline bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool SameBits(const engine::TAcceptedMove& a, const engine::TAcceptedMove& b) {
  return SameBits(a.X1, b.X1) && SameBits(a.X2, b.X2) && SameBits(a.F, b.F);
}
inline bool SameBits(const engine::TAnnealResult& a, const engine::TAnnealResult& b) {
  return SameBits(a.X1, b.X1) && SameBits(a.X2, b.X2) && SameBits(a.F, b.F);
}

// Equal to the bit: moves, result, fault and stop.
inline bool SameOutcome(const Outcome& a, const Outcome& b) {
  if (a.moves.size() != b.moves.size() || a.fault != b.fault || a.stopped != b.stopped ||
      a.result.has_value() != b.result.has_value())
    return false;
  for (std::size_t i = 0; i < a.moves.size(); ++i)
    if (!SameBits(a.moves[i], b.moves[i])) return false;
  return !a.result || SameBits(*a.result, *b.result);
}

}  // namespace enginetest
