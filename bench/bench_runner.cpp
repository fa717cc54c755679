#include "bench_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "guarded_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPageBytes = 4096;
constexpr size_t kDestinationPageOffset = 2048;

size_t RoundUpToPage(size_t bytes) { return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes; }

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Measurement {
  const BenchEntry* entry;
  const BenchCase* benchCase;
  size_t sourceSetBytes;
  size_t destinationSetBytes;
  uint32_t sets;
  uint32_t nextSet = 0;
  uint32_t callsPerBatch = 1;
  std::vector<double> secondsPerCall;
};

bool CaseTakes(const BenchCase& benchCase, const BenchEntry& entry) {
  return benchCase.everySize || benchCase.size == entry.size;
}

Measurement MeasurementOf(const BenchEntry& entry, const BenchCase& benchCase, uint64_t coldBytes) {
  Measurement m;
  m.entry = &entry;
  m.benchCase = &benchCase;
  m.sourceSetBytes = RoundUpToPage(entry.sourceBytes);
  m.destinationSetBytes = RoundUpToPage(entry.destinationBytes + kDestinationPageOffset);
  m.sets = 1;
  if (benchCase.temperature == Temperature::kCold) {
    const uint64_t setBytes = m.sourceSetBytes + m.destinationSetBytes;
    m.sets = static_cast<uint32_t>(std::max<uint64_t>(2, (coldBytes + setBytes - 1) / setBytes));
  }
  return m;
}

// Both arenas end at a guard page, so a route that reads or writes past its
// frame stops the bench instead of skewing it.
class CBufferArenas {
 public:
  CBufferArenas(size_t sourceBytes, size_t destinationBytes, uint64_t settleBytes, uint32_t seed)
      : m_sources(RoundUpToPage(sourceBytes)),
        m_destinations(RoundUpToPage(destinationBytes)),
        m_settle(RoundUpToPage(settleBytes)) {
    m_sources.FillRandom(seed);
    m_destinations.Fill(0);  // fault every page in before anything is timed
    m_settle.Fill(1);
  }

  // The entry timed before leaves the caches full of lines it wrote. Whoever
  // runs next would pay for writing them back, a few milliseconds of a batch,
  // and a hot batch gets that bill in full: reading a clean buffer larger than
  // the caches first leaves every batch the same clean caches.
  void Settle() {
    const uint8_t* bytes = m_settle.data();
    uint32_t sum = 0;
    for (size_t i = 0; i < m_settle.size(); i += 64) sum += bytes[i];
    m_sink = sum;
  }

  void Call(Measurement& m) {
    const uint32_t set = m.nextSet;
    m.nextSet = (m.nextSet + 1) % m.sets;
    m.entry->call(m_destinations.data() + set * m.destinationSetBytes + kDestinationPageOffset,
                  m_sources.data() + set * m.sourceSetBytes);
  }

 private:
  GuardedBuffer m_sources;
  GuardedBuffer m_destinations;
  GuardedBuffer m_settle;
  volatile uint32_t m_sink = 0;
};

void Calibrate(Measurement& m, CBufferArenas& arenas, double batchSeconds) {
  uint32_t calls = 0;
  const Clock::time_point start = Clock::now();
  do {
    arenas.Call(m);
    ++calls;
  } while (calls < m.sets || SecondsSince(start) < 2 * batchSeconds);
  const double perCall = SecondsSince(start) / calls;
  m.callsPerBatch = static_cast<uint32_t>(std::max(1.0, batchSeconds / perCall + 0.5));
}

void RunBatch(Measurement& m, CBufferArenas& arenas) {
  arenas.Settle();
  if (m.benchCase->temperature == Temperature::kHot) arenas.Call(m);  // bring the set back into the caches
  const Clock::time_point start = Clock::now();
  for (uint32_t i = 0; i < m.callsPerBatch; ++i) arenas.Call(m);
  m.secondsPerCall.push_back(SecondsSince(start) / m.callsPerBatch);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

std::vector<BenchResult> RunBench(const std::vector<BenchEntry>& entries, const std::vector<BenchCase>& cases,
                                  const BenchOptions& options) {
  std::vector<Measurement> measurements;
  size_t sourceArena = 0;
  size_t destinationArena = 0;
  for (const BenchCase& benchCase : cases) {
    for (const BenchEntry& entry : entries) {
      if (!CaseTakes(benchCase, entry)) continue;
      measurements.push_back(MeasurementOf(entry, benchCase, options.coldBytes));
      sourceArena = std::max(sourceArena, measurements.back().sets * measurements.back().sourceSetBytes);
      destinationArena = std::max(destinationArena, measurements.back().sets * measurements.back().destinationSetBytes);
    }
  }
  CBufferArenas arenas(sourceArena, destinationArena, options.settleBytes, options.seed);

  std::mt19937 shuffler(options.seed);
  std::vector<Measurement*> order;
  for (Measurement& m : measurements) order.push_back(&m);
  std::shuffle(order.begin(), order.end(), shuffler);
  for (Measurement* m : order) Calibrate(*m, arenas, options.batchSeconds);
  for (int round = 0; round < options.rounds; ++round) {
    std::fprintf(stderr, "\rround %d of %d", round + 1, options.rounds);
    std::shuffle(order.begin(), order.end(), shuffler);
    for (Measurement* m : order) RunBatch(*m, arenas);
  }
  std::fprintf(stderr, "\n");

  std::vector<BenchResult> results;
  for (const Measurement& m : measurements) results.push_back({m.entry, m.benchCase, Median(m.secondsPerCall)});
  return results;
}
