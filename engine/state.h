// Engine state: written by the protocol on the input thread, read by the main thread.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int engineVersion = 283;
constexpr int engineYear = 2005;

extern std::atomic<uint8_t> xboardMode, fritzMode, analyzeMode, ponderOff, showCurrentLine;
extern std::atomic<uint8_t> ponderArmed, timeControl, computerOpponent;
extern std::atomic<int32_t> levelMoves;
// Base time in minutes and increment in seconds of "level", as real numbers: a base of "0:30"
// is 0.5 minutes and an increment of "0.3" is 0.3 seconds.
extern std::atomic<double> levelMinutes, levelIncrement;
extern std::atomic<int32_t> engineSide;   // 0 White, 1 Black, 2 none
extern std::atomic<int32_t> maxDepth;
extern std::atomic<int32_t> engineClock;  // centiseconds
