#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "converters.h"
#include "form_words.h"
#include "fpu_state.h"
#include "guarded_buffer.h"

namespace {

using CopyRoutine = void (*)(uint8_t*, const uint8_t*, uint32_t);
struct CopyForm {
  const char* name;
  CopyRoutine copy;
};
const CopyForm kForms[] = {
    {"plain", CopyBuffer}, {"mmx", CopyBufferMmx}, {"sse2", CopyBufferSse2}, {"avx2", CopyBufferAvx2}};

TEST(CopyBuffer, EveryFormCopiesExactlyTheBytesAtOddAddresses) {
  // 255 to 257 and 2047 to 2049: the AVX2 form's block and its turn to the string copy.
  const uint32_t sizes[] = {0,   1,   63,  64,  65,   127,  128,  129,
                            130, 255, 256, 257, 2047, 2048, 2049, 640 * 480 * 3 / 2 + 1};
  for (const CopyForm& form : kForms) {
    if (!ProcessorRuns(form.copy == CopyBufferAvx2, form.name)) continue;
    for (uint32_t size : sizes) {
      // Sizes are odd or even: the guard page after each buffer fixes its end, so
      // buffers of odd sizes start at odd addresses; one extra byte shifts the rest.
      for (uint32_t shift : {0u, 1u}) {
        GuardedBuffer source(size + shift), destination(size + shift);
        source.FillRandom(size);
        destination.Fill(0x5A);
        form.copy(destination.data() + shift, source.data() + shift, size);
        EXPECT_EQ(std::memcmp(destination.data() + shift, source.data() + shift, size), 0)
            << form.name << " size " << size;
        for (uint32_t i = 0; i < shift; ++i) EXPECT_EQ(destination.data()[i], 0x5A) << form.name;
        EXPECT_TRUE(destination.CanaryIntact()) << form.name << " size " << size;
      }
    }
  }
}

// The flush rounds the first byte's address down to its line and stops at the
// last byte's line: a flush of the line after the end faults at the guard page.
TEST(EvictBuffer, ChangesNoByteAndFlushesNoLinePastTheEnd) {
  const struct {
    const char* name;
    void (*evict)(const uint8_t*, uint32_t);
    bool runs;
  } forms[] = {{"CLFLUSH", EvictBufferSse2, (DetectCpuFeatures() & kCpuSse2) != 0},
               {"CLFLUSHOPT", EvictBufferFlushOpt, DetectCpuFlushOpt()}};
  for (const auto& form : forms) {
    if (!form.runs) {
      std::printf("[ SKIPPED  ] %s: not on this processor\n", form.name);
      continue;
    }
    for (const uint32_t size : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 4096u, 640u * 480 * 4 + 1}) {
      for (const uint32_t shift : {0u, 1u, 63u}) {
        GuardedBuffer buffer(size + shift), expected(size + shift);
        buffer.FillRandom(size);
        expected.FillRandom(size);
        form.evict(buffer.data() + shift, size);
        EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), size + shift), 0) << form.name << " size " << size;
        EXPECT_TRUE(buffer.CanaryIntact()) << form.name << " size " << size;
      }
    }
  }
}

TEST(CopyBuffer, MmxFormLeavesTheMmxStateEmpty) {
  uint8_t source[200] = {1, 2, 3};
  uint8_t destination[200];
  for (uint32_t size : {0u, 63u, 64u, 200u}) {
    CopyBufferMmx(destination, source, size);
    EXPECT_EQ(FpuTagWord(), 0xFFFF) << "size " << size;
    volatile long double x = 1.5L;
    EXPECT_EQ(x * 2.0L, 3.0L);  // x87 arithmetic works again
  }
}

}  // namespace
