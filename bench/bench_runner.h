// The timer: every measurement runs once per round in a freshly shuffled order,
// as a batch of a few milliseconds after the caches are settled (see Settle),
// and reports the median over the rounds.
// Sources start at a page boundary and destinations 2048 bytes into a page, so
// that no peer is slowed by both pointers sharing a page offset.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_entries.h"

enum class Temperature {
  kCold,  // rotates through buffer sets far larger than the last-level cache
  kHot,   // reuses one set of buffers
};

struct BenchCase {
  Temperature temperature;
  bool everySize;  // false: only entries at `size`
  NominalSize size;
};

struct BenchOptions {
  int rounds = 25;
  double batchSeconds = 0.004;
  uint64_t coldBytes = uint64_t{128} << 20;
  uint64_t settleBytes = uint64_t{64} << 20;  // read before each batch: more than the caches hold
  uint32_t seed = 1;
};

struct BenchResult {
  const BenchEntry* entry;
  const BenchCase* benchCase;
  double medianSeconds;  // per call
};

std::vector<BenchResult> RunBench(const std::vector<BenchEntry>& entries, const std::vector<BenchCase>& cases,
                                  const BenchOptions& options);
