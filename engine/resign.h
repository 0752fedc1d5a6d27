// The resignation rule applied after a search. Main thread.
#pragma once

#include <cstdint>

// Resigns when the engine's score is at or below -resignValue; 1 if it resigned. Main thread.
int32_t resignCheck(int32_t score);
