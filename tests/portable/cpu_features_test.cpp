#include <gtest/gtest.h>

#include "cpu_features.h"

namespace {

// A scripted processor for the probe.
struct FakeProcessor {
  uint32_t leaf1Edx = 0;
  uint32_t highestExtendedLeaf = 0;
  uint32_t extendedEdx = 0;
  uint32_t faultingLeaf = 0xFFFFFFFF;
  int queries = 0;
};
FakeProcessor g_processor;

bool FakeCpuid(uint32_t leaf, uint32_t registers[4]) {
  ++g_processor.queries;
  if (leaf == g_processor.faultingLeaf) return false;
  registers[0] = registers[1] = registers[2] = registers[3] = 0xFFFFFFFF;  // garbage where unused
  if (leaf == 1) registers[3] = g_processor.leaf1Edx;
  if (leaf == 0x80000000u) registers[0] = g_processor.highestExtendedLeaf;
  if (leaf == 0x80000001u) registers[3] = g_processor.extendedEdx;
  return true;
}

class CpuFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_processor = FakeProcessor{};
    SetCpuidQueryForTesting(FakeCpuid);
  }
  void TearDown() override { SetCpuidQueryForTesting(nullptr); }
};

TEST_F(CpuFeaturesTest, KeepsOnlyTheKnownBits) {
  g_processor.leaf1Edx = 0xFFFFFFFF;
  g_processor.highestExtendedLeaf = 0x80000008u;
  g_processor.extendedEdx = 0xFFFFFFFF;
  EXPECT_EQ(ProbeCpuFeatures(FakeCpuid), 0x17808010u | 0xC0400000u);
}

TEST_F(CpuFeaturesTest, ExtendedLeafIsReadOnlyWhenTheProcessorHasIt) {
  g_processor.leaf1Edx = kCpuMmx | kCpuSse2;
  g_processor.extendedEdx = 0xC0400000u;
  g_processor.highestExtendedLeaf = 0x80000000u;
  EXPECT_EQ(ProbeCpuFeatures(FakeCpuid), kCpuMmx | kCpuSse2);
  g_processor.highestExtendedLeaf = 0x80000001u;
  EXPECT_EQ(ProbeCpuFeatures(FakeCpuid), kCpuMmx | kCpuSse2 | 0xC0400000u);
}

TEST_F(CpuFeaturesTest, AFaultAnywhereYieldsZeroAndLeavesTheCacheEmpty) {
  g_processor.leaf1Edx = kCpuMmx | kCpuSse2;
  g_processor.highestExtendedLeaf = 0x80000001u;
  for (uint32_t leaf : {1u, 0x80000000u, 0x80000001u}) {
    g_processor.faultingLeaf = leaf;
    EXPECT_EQ(ProbeCpuFeatures(FakeCpuid), 0u) << std::hex << leaf;
  }
  g_processor.faultingLeaf = 1;
  g_processor.queries = 0;
  EXPECT_EQ(DetectCpuFeatures(), 0u);
  EXPECT_EQ(DetectCpuFeatures(), 0u);
  EXPECT_EQ(g_processor.queries, 2) << "a zero word must not be cached";
}

TEST_F(CpuFeaturesTest, ProbesOncePerProcessOnceAWordIsKnown) {
  g_processor.leaf1Edx = kCpuMmx;
  EXPECT_EQ(DetectCpuFeatures(), kCpuMmx);
  const int queriesAfterFirst = g_processor.queries;
  g_processor.leaf1Edx = kCpuSse2;
  EXPECT_EQ(DetectCpuFeatures(), kCpuMmx);
  EXPECT_EQ(g_processor.queries, queriesAfterFirst);
}

TEST(CpuFeatures, TheRealProcessorHasSse2) {
  // Every processor these tests run on (x86-64, or Wine on one) has SSE2.
  const uint32_t word = DetectCpuFeatures();
  EXPECT_NE(word & kCpuSse2, 0u);
  EXPECT_NE(word & kCpuMmx, 0u);
  EXPECT_EQ(word & ~(kCpuLeaf1Mask | kCpuExtendedMask), 0u);
}

TEST(ChooseForm, Sse2IsTestedFirstAndByItself) {
  EXPECT_EQ(ChooseForm(kCpuSse2), SimdForm::kSse2);
  EXPECT_EQ(ChooseForm(kCpuMmx), SimdForm::kMmx);
  EXPECT_EQ(ChooseForm(kCpuMmx | kCpuSse2), SimdForm::kSse2);
  EXPECT_EQ(ChooseForm(0), SimdForm::kPlain);
  EXPECT_EQ(ChooseForm(~(kCpuMmx | kCpuSse2)), SimdForm::kPlain);
  EXPECT_EQ(ChooseRoutine(kCpuMmx, 1, 2, 3), 2);
  EXPECT_EQ(ChooseRoutine(kCpuMmx, 1, 3), 1);
  EXPECT_EQ(ChooseRoutine(kCpuSse2, 1, 3), 3);
}

}  // namespace
