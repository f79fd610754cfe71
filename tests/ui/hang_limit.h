// How long a test waits for what comes at once on a quiet machine (a window shown, a thread
// released, a short run's end). Only a hang takes this long, however busy the machine: tests
// check that a thing ends and in what order, never how fast (bench/ measures that).
#pragma once

#include <chrono>

inline constexpr int kHangLimitMs = 60'000;
inline constexpr std::chrono::milliseconds kHangLimit{kHangLimitMs};
