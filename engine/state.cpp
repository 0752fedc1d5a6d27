// The engine state: written by the protocol on the input thread, read by the main thread.
#include "engine/state.h"

std::atomic<uint8_t> xboardMode{0}, fritzMode{0}, analyzeMode{0}, ponderOff{0}, showCurrentLine{0};
std::atomic<uint8_t> ponderArmed{0}, timeControl{0}, computerOpponent{0};
std::atomic<int32_t> levelMoves{0};
std::atomic<double> levelMinutes{0.0}, levelIncrement{0.0};
std::atomic<int32_t> engineSide{0};
std::atomic<int32_t> maxDepth{0};
std::atomic<int32_t> engineClock{0};
