// The task memory spy that the graph tests rely on to make freed format blocks
// fault: if it stopped placing blocks, those tests would read freed memory
// unnoticed again.
#include <gtest/gtest.h>

#include <cstring>

#include "graph_helpers.h"
#include "task_memory_spy.h"

namespace {

// Whether the byte at `address` can be read without a fault.
bool Readable(const void* address) {
  MEMORY_BASIC_INFORMATION info = {};
  if (VirtualQuery(address, &info, sizeof(info)) != sizeof(info)) return false;
  return info.State == MEM_COMMIT && (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0;
}

class TaskMemorySpyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(m_com.Result()));
    ASSERT_TRUE(m_spy.Armed());
  }

  CComApartment m_com;
  ScopedTaskMemorySpy m_spy;
};

TEST_F(TaskMemorySpyTest, BlockEndsAtAGuardPageAndFaultsOnceFreed) {
  // A video header's size; the block is rounded up to 16 bytes for alignment.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(88));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
  std::memset(block, 0x5A, 88);
  EXPECT_TRUE(Readable(block + 95));
  EXPECT_FALSE(Readable(block + 96));
  CoTaskMemFree(block);
  EXPECT_FALSE(Readable(block));
}

TEST_F(TaskMemorySpyTest, BlockInUseCanBeRevokedAndStillFreed) {
  void* const block = CoTaskMemAlloc(16);
  ASSERT_NE(nullptr, block);
  ASSERT_TRUE(m_spy.RevokeInUse(block));
  EXPECT_FALSE(Readable(block));
  CoTaskMemFree(block);
  EXPECT_FALSE(m_spy.RevokeInUse(block)) << "freed: no longer the spy's to revoke";
  int local = 0;
  EXPECT_FALSE(m_spy.RevokeInUse(&local));
}

TEST_F(TaskMemorySpyTest, ReallocationKeepsTheBytesAndRevokesTheOldBlock) {
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(40));
  ASSERT_NE(nullptr, block);
  for (int i = 0; i < 40; ++i) block[i] = static_cast<BYTE>(i + 1);
  auto* grown = static_cast<BYTE*>(CoTaskMemRealloc(block, 200));
  ASSERT_NE(nullptr, grown);
  ASSERT_NE(block, grown);
  EXPECT_FALSE(Readable(block));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(i + 1, grown[i]) << i;
  EXPECT_FALSE(Readable(grown + 208));

  ComPtr<IMalloc> malloc;
  ASSERT_EQ(S_OK, CoGetMalloc(1, &malloc));
  EXPECT_EQ(200u, malloc->GetSize(grown));
  EXPECT_EQ(1, malloc->DidAlloc(grown));
  CoTaskMemFree(grown);
  EXPECT_FALSE(Readable(grown));
}

TEST_F(TaskMemorySpyTest, EmptyRequestGetsABlock) {
  void* const block = CoTaskMemAlloc(0);
  EXPECT_NE(nullptr, block);
  CoTaskMemFree(block);
}

// Disarmed, the spy leaves new blocks to the heap, but a block it placed stays
// its own until freed, and faults then.
TEST(TaskMemorySpyScopeTest, BlocksPlacedWhileArmedFaultWhenFreedLater) {
  const CComApartment com;
  ASSERT_TRUE(SUCCEEDED(com.Result()));
  void* placed = nullptr;
  {
    const ScopedTaskMemorySpy spy;
    ASSERT_TRUE(spy.Armed());
    placed = CoTaskMemAlloc(32);
    ASSERT_NE(nullptr, placed);
  }
  void* const heap = CoTaskMemAlloc(32);
  ASSERT_NE(nullptr, heap);
  EXPECT_TRUE(Readable(placed));
  CoTaskMemFree(placed);
  EXPECT_FALSE(Readable(placed));
  {
    ScopedTaskMemorySpy spy;
    ASSERT_TRUE(spy.Armed()) << "armed again";
    EXPECT_FALSE(spy.RevokeInUse(heap)) << "the heap's block";
  }
  CoTaskMemFree(heap);
}

}  // namespace
