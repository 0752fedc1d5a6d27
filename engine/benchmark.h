// The benchmark: its built-in position table and the command. Input thread.
#pragma once

#include <cstdint>

struct BenchmarkPosition {
  int32_t depth;
  const char* text;   // piece placement followed directly by the side letter
};

constexpr int benchmarkPositionCount = 64;
extern const BenchmarkPosition benchmarkPositions[benchmarkPositionCount];

// Searches every built-in position and prints the nodes, the time and the rate; refused in
// xboard mode. Input thread, while no search runs.
void runBenchmark();
// Starts the benchmark for the token "benchmark"; every other token is ignored.
void receivedBenchmark(const char* token);
