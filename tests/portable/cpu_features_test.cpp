#include <gtest/gtest.h>

#include "cpu_features.h"

namespace {

// A scripted processor for the probe.
struct FakeProcessor {
  uint32_t highestLeaf = 7;
  uint32_t leaf1Ecx = 0;
  uint32_t leaf7Ebx = 0;
  uint64_t xcr0 = 0;
  bool xgetbvFaults = false;
  uint32_t leaf1Edx = 0;
  uint32_t highestExtendedLeaf = 0;
  uint32_t extendedEdx = 0;
  uint32_t faultingLeaf = 0xFFFFFFFF;
  int queries = 0;
  int xgetbvQueries = 0;
};
FakeProcessor g_processor;

bool FakeCpuid(uint32_t leaf, uint32_t registers[4]) {
  ++g_processor.queries;
  if (leaf == g_processor.faultingLeaf) return false;
  registers[0] = registers[1] = registers[2] = registers[3] = 0xFFFFFFFF;  // garbage where unused
  if (leaf == 0) registers[0] = g_processor.highestLeaf;
  if (leaf == 1) {
    registers[2] = g_processor.leaf1Ecx;
    registers[3] = g_processor.leaf1Edx;
  }
  if (leaf == 7) registers[1] = g_processor.leaf7Ebx;
  if (leaf == 0x80000000u) registers[0] = g_processor.highestExtendedLeaf;
  if (leaf == 0x80000001u) registers[3] = g_processor.extendedEdx;
  return true;
}

bool FakeXgetbv(uint32_t index, uint64_t* value) {
  ++g_processor.queries;
  ++g_processor.xgetbvQueries;
  if (g_processor.xgetbvFaults || index != 0) return false;
  *value = g_processor.xcr0;
  return true;
}

class CpuFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_processor = FakeProcessor{};
    SetCpuidQueryForTesting(FakeCpuid);
    SetXgetbvQueryForTesting(FakeXgetbv);
  }
  void TearDown() override {
    SetCpuidQueryForTesting(nullptr);
    SetXgetbvQueryForTesting(nullptr);
  }
};

constexpr uint32_t kOsxsaveAndAvx = (1u << 27) | (1u << 28);

// XGETBV is an invalid instruction until the system has enabled it (OSXSAVE):
// where that is not known to be set, the probe must not execute it.
TEST_F(CpuFeaturesTest, Avx2CountsOnlyWithTheProcessorAndTheSystemBehindIt) {
  struct Case {
    const char* name;
    uint32_t highestLeaf, leaf1Ecx, leaf7Ebx;
    uint64_t xcr0;
    bool xgetbvFaults;
    uint32_t faultingLeaf;
    uint32_t expected;
    bool xgetbvAllowed;
  };
  const Case cases[] = {
      {"everything", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x7, false, 0xFFFFFFFF, kCpuExtAvx2, true},
      {"no AVX2 bit", 7, kOsxsaveAndAvx, ~kCpuExtAvx2, 0x7, false, 0xFFFFFFFF, 0, true},
      {"no leaf 7", 6, kOsxsaveAndAvx, 0xFFFFFFFF, 0x7, false, 0xFFFFFFFF, 0, true},
      {"system without XSAVE", 7, 1u << 28, 0xFFFFFFFF, 0x7, false, 0xFFFFFFFF, 0, false},
      {"no AVX", 7, 1u << 27, 0xFFFFFFFF, 0x7, false, 0xFFFFFFFF, 0, true},
      {"YMM state not saved", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x3, false, 0xFFFFFFFF, 0, true},
      {"SSE state not saved", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x5, false, 0xFFFFFFFF, 0, true},
      {"XGETBV faults", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x7, true, 0xFFFFFFFF, 0, true},
      {"leaf 0 faults", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x7, false, 0, 0, false},
      {"leaf 1 faults", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x7, false, 1, 0, false},
      {"leaf 7 faults", 7, kOsxsaveAndAvx, 0xFFFFFFFF, 0x7, false, 7, 0, true},
  };
  for (const Case& c : cases) {
    g_processor = FakeProcessor{};
    g_processor.highestLeaf = c.highestLeaf;
    g_processor.leaf1Ecx = c.leaf1Ecx;
    g_processor.leaf7Ebx = c.leaf7Ebx;
    g_processor.xcr0 = c.xcr0;
    g_processor.xgetbvFaults = c.xgetbvFaults;
    g_processor.faultingLeaf = c.faultingLeaf;
    EXPECT_EQ(ProbeCpuExtensions(FakeCpuid, FakeXgetbv), c.expected) << c.name;
    EXPECT_TRUE(c.xgetbvAllowed || g_processor.xgetbvQueries == 0) << c.name << ": XGETBV executed";
  }
}

TEST_F(CpuFeaturesTest, ExtensionsAreProbedOncePerProcessEvenWhenThereAreNone) {
  g_processor.leaf1Ecx = kOsxsaveAndAvx;
  g_processor.leaf7Ebx = kCpuExtAvx2;
  g_processor.xcr0 = 0x3;  // no YMM state: no extension
  EXPECT_EQ(DetectCpuExtensions(), 0u);
  const int queriesAfterFirst = g_processor.queries;
  g_processor.xcr0 = 0x7;
  EXPECT_EQ(DetectCpuExtensions(), 0u);
  EXPECT_EQ(g_processor.queries, queriesAfterFirst);
  SetXgetbvQueryForTesting(FakeXgetbv);  // the seam empties the cache
  EXPECT_EQ(DetectCpuExtensions(), kCpuExtAvx2);
}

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

TEST(CpuFeatures, TheRealProcessorsExtensionsAgreeWithTheCompilersProbe) {
  __builtin_cpu_init();
  EXPECT_EQ(DetectCpuExtensions(), __builtin_cpu_supports("avx2") ? kCpuExtAvx2 : 0u);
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

TEST(ChooseForm, Avx2ComesFirstThenTheFeatureWordsRule) {
  EXPECT_EQ(ChooseForm(0, kCpuExtAvx2), SimdForm::kAvx2);
  EXPECT_EQ(ChooseForm(kCpuSse2 | kCpuMmx, kCpuExtAvx2), SimdForm::kAvx2);
  EXPECT_EQ(ChooseForm(kCpuSse2, ~kCpuExtAvx2), SimdForm::kSse2);
  EXPECT_EQ(ChooseForm(kCpuMmx, 0), SimdForm::kMmx);
  EXPECT_EQ(ChooseRoutine(kCpuSse2, kCpuExtAvx2, 1, 2, 3, 4), 4);
  EXPECT_EQ(ChooseRoutine(kCpuSse2, 0u, 1, 2, 3, 4), 3);
  EXPECT_EQ(ChooseRoutine(kCpuMmx, 0u, 1, 2, 3, 4), 2);
  EXPECT_EQ(ChooseRoutine(0, 0u, 1, 2, 3, 4), 1);
  EXPECT_EQ(ChooseRoutine(kCpuSse2, kCpuExtAvx2, 1, 3, 4), 4);
  EXPECT_EQ(ChooseRoutine(kCpuMmx, 0u, 1, 3, 4), 1);
}

}  // namespace
