// The capture buffer under its readers: what application threads cost the
// streaming thread, a locked frame beside a copied one, a queue's cost per frame
// and EVERY mode's throughput. Prints Markdown tables; asserts nothing.
//
// reader_bench [--frames N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "capture_buffer.h"
#include "conversion_dispatch.h"
#include "cpu_features.h"
#include "frame_signal.h"
#include "media_types.h"
#include "video_type.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Spread {
  double median = 0;
  double p95 = 0;
};

// The streaming thread's time per frame, the part of it before the signal, and
// how long after the signal readers return from their waits.
struct StreamingSpread {
  Spread frame;
  Spread writing;
  Spread wake;
};

// Sorts its own copy, so the caller's samples keep their order. The indexes round down: 400
// samples give elements 200 and 380, and 20 give 10 and 19. At least one sample is needed, as an
// empty vector has no element to read.
Spread SpreadOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 95 / 100]};
}

// What each reader does after every wait.
// kWaitThenRawCopy: memcpy of the block held, with no pin and no lock, as no
// application may do; what readers' copies of that memory alone cost the writer.
enum class Loop { kWaitOnly, kWaitThenInfo, kWaitThenCopy, kWaitThenRawCopy };
const char* LoopName(Loop loop) {
  switch (loop) {
    case Loop::kWaitOnly: return "wait";
    case Loop::kWaitThenInfo: return "wait, then frame info";
    case Loop::kWaitThenCopy: return "wait, then copy";
    case Loop::kWaitThenRawCopy: return "wait, then memcpy of the block";
  }
  return "";
}

struct Features {
  uint32_t features = DetectCpuFeatures();
  uint32_t extensions = DetectCpuExtensions();
};

// How the streaming thread tells the readers of a frame: the filter's own
// signal, or the baseline a program would write itself, a counter under a lock
// and a condition variable broadcast at each frame.
class FilterSignal {
 public:
  FilterSignal() { m_signal.Resume(); }
  void Publish(uint64_t sequence) { m_signal.Publish(sequence); }
  void EndStream() { m_signal.EndStream(); }
  bool Wait(uint64_t* after) { return m_signal.Wait(*after, FrameSignal::kInfinite, after) == FrameWait::kFrame; }

 private:
  FrameSignal m_signal;
};

// Offers the same calls as FilterSignal, so StreamingTime takes either as its template argument. A
// waiter compares sequence numbers instead of counting wake-ups: one that misses frames 5 to 7
// returns once, with 7.
class StdBroadcast {
 public:
  void Publish(uint64_t sequence) {
    {
      // Changed under the lock, or a waiter that has tested its condition but is not yet asleep
      // would miss the notification.
      std::lock_guard<std::mutex> hold(m_lock);
      m_latest = sequence;
    }
    m_changed.notify_all();
  }
  void EndStream() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_ended = true;
    }
    m_changed.notify_all();
  }
  bool Wait(uint64_t* after) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_latest > *after || m_ended; });
    // A new frame counts before the end: with 399 seen, 400 published and the stream ended, this
    // wait still returns 400 and the next returns false.
    if (m_latest <= *after) return false;
    *after = m_latest;
    return true;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  uint64_t m_latest = 0;
  bool m_ended = false;
};

#ifdef _WIN32
class WindowsBroadcast {
 public:
  WindowsBroadcast() { InitializeCriticalSection(&m_lock); }
  ~WindowsBroadcast() { DeleteCriticalSection(&m_lock); }
  WindowsBroadcast(const WindowsBroadcast&) = delete;
  WindowsBroadcast& operator=(const WindowsBroadcast&) = delete;
  void Publish(uint64_t sequence) {
    EnterCriticalSection(&m_lock);
    m_latest = sequence;
    LeaveCriticalSection(&m_lock);
    WakeAllConditionVariable(&m_changed);
  }
  void EndStream() {
    EnterCriticalSection(&m_lock);
    m_ended = true;
    LeaveCriticalSection(&m_lock);
    WakeAllConditionVariable(&m_changed);
  }
  bool Wait(uint64_t* after) {
    EnterCriticalSection(&m_lock);
    while (m_latest <= *after && !m_ended) SleepConditionVariableCS(&m_changed, &m_lock, INFINITE);
    const bool frame = m_latest > *after;
    if (frame) *after = m_latest;
    LeaveCriticalSection(&m_lock);
    return frame;
  }

 private:
  CRITICAL_SECTION m_lock;
  CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
  uint64_t m_latest = 0;
  bool m_ended = false;
};
#endif

// A source of `frames` 640 x 480 YUY2 frames, one every `periodUs`, converted to
// 32-bit RGB: the streaming thread's time per frame, conversion and signal, with
// `readers` threads in `loop`.
template <typename Signal>
StreamingSpread StreamingTime(int readers, Loop loop, int frames, int periodUs, uint32_t queue, QueueMode mode) {
  const Features cpu;
  VideoType type(MEDIASUBTYPE_YUY2, 640, 480, 16);
  std::vector<uint8_t> input(640 * 480 * 2, 0x80);
  CaptureBuffer buffer;
  // Set before the first sizing: without blocks SetQueue just records the length and mode, and
  // EnsureFor then allocates that many blocks.
  buffer.SetQueue(queue, mode);
  buffer.EnsureFor(type.get(), kCaptureRgb32);
  const uint8_t* const block = buffer.Address();
  Signal signal;
  std::atomic<bool> running{true};
  // Indexed by sequence: when the streaming thread began to signal the frame.
  std::vector<std::atomic<Clock::rep>> signalled(static_cast<size_t>(frames) + 1);
  // One list per reader, so recording needs no lock. The outer vector has its full length before
  // any thread starts and does not move under them.
  std::vector<std::vector<double>> wakes(static_cast<size_t>(readers));
  std::vector<std::thread> threads;
  for (int r = 0; r < readers; ++r) {
    threads.emplace_back([&, r] {
      std::vector<uint8_t> copy(640 * 480 * 4);
      uint64_t after = 0;
      while (running.load(std::memory_order_relaxed)) {
        if (!signal.Wait(&after)) break;
        // Pairs with the release store made before Publish, so the entry is filled once Wait
        // returns that sequence.
        const Clock::duration since(signalled[after].load(std::memory_order_acquire));
        // Counted from the signal, not from the start of the wait: if a reader is still copying
        // when the next frame is signalled, the rest of that copy counts as well. Frames it skips
        // leave no sample.
        wakes[r].push_back(Microseconds(Clock::now().time_since_epoch() - since));
        CapturedFrame frame;
        uint32_t size = 0;
        if (loop == Loop::kWaitThenInfo) buffer.DescribeFrame(&frame, &size);
        if (loop == Loop::kWaitThenCopy) {
          buffer.CopyFrameTo(copy.data(), static_cast<uint32_t>(copy.size()), cpu.features, cpu.extensions, &frame,
                             &size);
        }
        if (loop == Loop::kWaitThenRawCopy) std::memcpy(copy.data(), block, copy.size());
      }
    });
  }
  std::vector<double> times;
  std::vector<double> writing;
  // Due times are absolute, so delays do not add up: with a 2000 us period frame 0 is due after 2
  // ms and frame 9 after 20 ms. After an overrun the next frames start at once until the schedule
  // is met again.
  auto next = Clock::now();
  for (int n = 0; n < frames; ++n) {
    next += std::chrono::microseconds(periodUs);
    std::this_thread::sleep_until(next);
    const auto start = Clock::now();
    ConvertFrame(type.get(), input.data(), static_cast<uint32_t>(input.size()), kCaptureRgb32, cpu.features,
                 cpu.extensions, buffer, SampleTimes{n, n + 1});
    const auto written = Clock::now();
    // This thread is the buffer's one writer, so the last sequence is that of the frame just
    // converted. A new buffer starts at 1, which leaves entry 0 of signalled unused.
    const uint64_t sequence = buffer.LastSequence();
    signalled[sequence].store(written.time_since_epoch().count(), std::memory_order_release);
    signal.Publish(sequence);
    times.push_back(Microseconds(Clock::now() - start));
    writing.push_back(Microseconds(written - start));
  }
  // The flag stops a reader that is awake, the ended signal one asleep in its wait. The joins must
  // finish before wakes is read, since readers append to it until they leave.
  running = false;
  signal.EndStream();
  for (std::thread& thread : threads) thread.join();
  std::vector<double> allWakes;
  for (const auto& reader : wakes) allWakes.insert(allWakes.end(), reader.begin(), reader.end());
  // Without readers there is no wake sample, and SpreadOf cannot take an empty list, so zeros go
  // into the table.
  return {SpreadOf(times), SpreadOf(writing), allWakes.empty() ? Spread{} : SpreadOf(allWakes)};
}

// With 400 frames a run lasts about 0.8 s, as the 2 ms period paces it. The first loops make 3 x 4
// = 12 runs. Each run has its own buffer, signal and threads, so no row inherits another's state.
void ReaderTable(int frames) {
  std::printf("### Streaming time per frame with readers (640x480 YUY2 to RGB32, one frame every 2 ms)\n\n");
  std::printf(
      "The conversion column is the part of the frame's time before the streaming thread signals it; the wake "
      "columns, how long after that readers return from their waits, over every reader's every frame.\n\n");
  std::printf(
      "| readers' loop | readers | median us | p95 us | conversion median us | wake median us | wake p95 us |\n"
      "|---|---|---|---|---|---|---|\n");
  const auto row = [&](const char* name, int readers, StreamingSpread spread) {
    std::printf("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.1f |\n", name, readers, spread.frame.median,
                spread.frame.p95, spread.writing.median, spread.wake.median, spread.wake.p95);
  };
  for (const Loop loop : {Loop::kWaitOnly, Loop::kWaitThenInfo, Loop::kWaitThenCopy}) {
    for (const int readers : {0, 1, 4, 16}) {
      row(LoopName(loop), readers, StreamingTime<FilterSignal>(readers, loop, frames, 2000, 1, QueueMode::kLatest));
    }
  }
  // The baselines: the same conversion, then a broadcast to waiters of a program's own.
  for (const int readers : {0, 16}) {
    row("wait on std::condition_variable (baseline)", readers,
        StreamingTime<StdBroadcast>(readers, Loop::kWaitOnly, frames, 2000, 1, QueueMode::kLatest));
#ifdef _WIN32
    row("wait on CONDITION_VARIABLE (baseline)", readers,
        StreamingTime<WindowsBroadcast>(readers, Loop::kWaitOnly, frames, 2000, 1, QueueMode::kLatest));
#endif
  }
  // Readers' copies of the block the streaming thread writes next, without any
  // lock: what the memory they read and write costs its conversion.
#ifdef _WIN32
  using PlainBroadcast = WindowsBroadcast;
#else
  using PlainBroadcast = StdBroadcast;
#endif
  for (const int readers : {1, 16}) {
    row("wait on a plain condition variable, then memcpy of the block without a lock (baseline)", readers,
        StreamingTime<PlainBroadcast>(readers, Loop::kWaitThenRawCopy, frames, 2000, 1, QueueMode::kLatest));
  }
  std::printf("\n");
}

void QueueTable(int frames) {
  std::printf("### Streaming time per frame with a queue (640x480 YUY2 to RGB32, no reader)\n\n");
  std::printf("| queue | median us | p95 us |\n|---|---|---|\n");
  // Both are LATEST, as a run without a reader needs: in EVERY mode the writer would wait for a
  // release once the queue is full, and none would come.
  const struct {
    const char* name;
    uint32_t frames;
    QueueMode mode;
  } queues[] = {{"none (1, LATEST)", 1, QueueMode::kLatest}, {"4, LATEST", 4, QueueMode::kLatest}};
  for (const auto& queue : queues) {
    const Spread spread = StreamingTime<FilterSignal>(0, Loop::kWaitOnly, frames, 2000, queue.frames, queue.mode).frame;
    std::printf("| %s | %.1f | %.1f |\n", queue.name, spread.median, spread.p95);
  }
  std::printf("\n");
}

// Median microseconds of `work` over `rounds` runs.
template <typename Work>
double MedianOf(int rounds, Work&& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(Microseconds(Clock::now() - start));
  }
  return SpreadOf(times).median;
}

void LockTable() {
  const Features cpu;
  constexpr uint32_t kBytes = 3840u * 2160 * 4;
  VideoType type(MEDIASUBTYPE_RGB32, 3840, 2160, 32);
  CaptureBuffer buffer;
  buffer.EnsureFor(type.get(), kCaptureRgb32);
  // One frame must be in the buffer before timing, or LockFrame and CopyFrameTo would report that
  // there is none. CopyFrameTo copies frameBytes, so that has to be the whole 33,177,600 bytes.
  CapturedFrame written;
  written.frameBytes = kBytes;
  buffer.WriteFrame(kBytes, written, [](uint8_t* block, uint32_t size) { std::memset(block, 0x5A, size); });
  std::vector<uint8_t> destination(kBytes);
  std::vector<uint8_t> source(kBytes, 0x5A);
  uint64_t sink = 0;
  const double lock = MedianOf(50, [&] {
    CapturedFrame frame;
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    uint64_t latest = 0;
    buffer.LockFrame(0, &frame, &size, &data, &latest);
    sink += data[kBytes - 1];
    // Given back in each round, as LockFrame refuses another once the locks held reach the queue's
    // length.
    buffer.UnlockFrame(frame.sequence);
  });
  // Besides copying, this pins and unpins the block and, where the SSE2 form is chosen, flushes
  // its lines from the cache; the memcpy row has none of that.
  const double copyEx = MedianOf(50, [&] {
    CapturedFrame frame;
    uint32_t size = 0;
    buffer.CopyFrameTo(destination.data(), kBytes, cpu.features, cpu.extensions, &frame, &size);
  });
  const double plain = MedianOf(50, [&] { std::memcpy(destination.data(), source.data(), kBytes); });
  std::printf("### A 3840x2160 RGB32 frame (33 MB): in place or copied\n\n");
  std::printf("| read | median us |\n|---|---|\n");
  std::printf("| LockFrame + UnlockFrame | %.2f |\n| CopyFrameEx's copy | %.0f |\n| memcpy | %.0f |\n\n", lock, copyEx,
              plain);
  // Each of the 50 rounds adds 0x5A, so sink ends at 4500 and nothing is printed. The test makes
  // the value matter, so the compiler cannot drop the reads of the frame.
  if (sink == 1) std::printf(" ");
}

// A file of 1080p YUY2 frames without a clock into an EVERY queue of 4; one
// consumer locks each frame, reads every byte of it and unlocks it.
void EveryTable(int frames) {
  const Features cpu;
  VideoType type(MEDIASUBTYPE_YUY2, 1920, 1080, 16);
  std::vector<uint8_t> input(1920 * 1080 * 2, 0x80);
  CaptureBuffer buffer;
  buffer.SetQueue(4, QueueMode::kEvery);
  buffer.EnsureFor(type.get(), kCaptureRgb32);
  FrameSignal signal;
  signal.Resume();
  const auto start = Clock::now();
  std::thread streaming([&] {
    // No pacing: the writer runs until four frames are unread, then its next write blocks until
    // UnlockFrame releases one.
    for (int n = 1; n <= frames; ++n) {
      ConvertFrame(type.get(), input.data(), static_cast<uint32_t>(input.size()), kCaptureRgb32, cpu.features,
                   cpu.extensions, buffer, SampleTimes{n, n + 1});
      signal.Publish(buffer.LastSequence());
    }
    signal.EndStream();
  });
  uint64_t after = 0;
  int received = 0;
  int lost = 0;
  uint64_t sum = 0;
  for (;;) {
    CapturedFrame frame;
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    uint64_t latest = 0;
    if (buffer.LockFrame(after, &frame, &size, &data, &latest) != FrameLockResult::kLocked) {
      // Nothing to lock yet, so sleep until a later frame or the end. The end alone does not stop
      // the loop: one more attempt takes a frame written since the first, and the loop stops when
      // that fails too.
      if (signal.Wait(std::max(after, latest), FrameSignal::kInfinite, &latest) == FrameWait::kNoMoreFrames &&
          buffer.LockFrame(after, &frame, &size, &data, &latest) != FrameLockResult::kLocked) {
        break;
      }
      // Still null after an ordinary wake-up, which goes back to lock the frame; set when the
      // attempt after the end succeeded, and that frame is read below.
      if (data == nullptr) continue;
    }
    // Steps by whole words, so frameBytes must be a multiple of 8: 1920 x 1080 x 4 = 8,294,400
    // bytes make 1,036,800 words with nothing left over.
    for (uint32_t i = 0; i < frame.frameBytes; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, data + i, sizeof(word));
      sum += word;
    }
    lost += static_cast<int>(frame.sequence - after - 1);
    after = frame.sequence;
    // Comes after the reading, because the unlock lets the writer put a new frame into the block
    // that data points to.
    buffer.UnlockFrame(after);
    ++received;
  }
  streaming.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("### EVERY mode: 1080p YUY2 file without a clock, a consumer that reads each frame\n\n");
  std::printf("| frames | frames per second | frames lost |\n|---|---|---|\n");
  std::printf("| %d | %.0f | %d |\n\n", received, received / seconds, lost + (frames - received));
  if (sum == 1) std::printf(" ");
}

}  // namespace

// Arguments are read in pairs: an unknown name is skipped with its value, and a last --frames
// without a number is ignored. atoi gives 0 for text that is no number, which becomes 20, as 5
// does.
int main(int argc, char** argv) {
  int frames = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(20, std::atoi(argv[i + 1]));
  }
  ReaderTable(frames);
  QueueTable(frames);
  LockTable();
  EveryTable(frames);
  return 0;
}
