/*
 * Exercises the movable global memory calls: nested lock counts, zero-filled allocation, resizing
 * with and without a lock, refusal of stale or foreign handles, and the RAII owners. Some tests
 * read QuorlinLiveGlobalBlocks and QuorlinLiveGlobalBytes before and after, to check that every
 * block they made was freed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/unique_handles.h"

namespace {

// A value no call sets on its own, so a test can tell whether a call wrote the last error.
constexpr DWORD SENTINEL = 0xDEADBEEF;

TEST(GlobalMemory, LockCountsNestAndUnlockReportsTheLast) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(h, 0u);
  void* first = GlobalLock(h);
  void* second = GlobalLock(h);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GlobalFlags(h), 2u);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  SetLastError(SENTINEL);
  // The final unlock returns FALSE but sets NO_ERROR, which tells it apart from the failing unlock
  // below.
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_FALSE(GlobalUnlock(h));  // not locked at all
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  // GlobalFree returns 0 on success and the handle itself on failure, which the stale-handle test
  // relies on.
  EXPECT_EQ(GlobalFree(h), 0u);
}

TEST(GlobalMemory, ZeroInitAndSizes) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  const size_t bytes = QuorlinLiveGlobalBytes();
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 65536);
  EXPECT_EQ(GlobalSize(h), 65536u);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks + 1);
  EXPECT_EQ(QuorlinLiveGlobalBytes(), bytes + 65536);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  for (size_t i = 0; i < 65536; ++i) ASSERT_EQ(p[i], 0) << i;
  GlobalUnlock(h);
  GlobalFree(h);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  EXPECT_EQ(QuorlinLiveGlobalBytes(), bytes);
}

TEST(GlobalMemory, ReAllocMovesUnlockedBlocksKeepingContentsAndZeroFillsGrowth) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  std::memcpy(p, "QUORLIN", 8);
  GlobalUnlock(h);

  // An unlocked block may move, so growing keeps the same handle while the pointer can change.
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  auto* moved = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_STREQ(reinterpret_cast<char*>(moved), "QUORLIN");
  for (size_t i = 8; i < 4096; ++i) ASSERT_EQ(moved[i], 0) << i;

  // A locked block cannot move, so it cannot grow; it may shrink in place.
  SetLastError(SENTINEL);
  EXPECT_EQ(GlobalReAlloc(h, 8192, GMEM_MOVEABLE), 0u);
  // Only checks that some error was written, not which one.
  EXPECT_NE(GetLastError(), SENTINEL);
  EXPECT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), h);
  // Shrinking in place keeps the address; this lock brings the count to two, hence the two
  // unlocks.
  EXPECT_EQ(GlobalLock(h), moved);
  EXPECT_EQ(GlobalSize(h), 4u);
  GlobalUnlock(h);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, StaleAndDoubleFreedHandlesAreRefusedWithoutHarm) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
  ASSERT_EQ(GlobalFree(h), 0u);
  // A new block may take the same slot; the old handle still must not reach it.
  const HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 32);
  struct Case {
    const char* what;
    bool refused;
  };
  SetLastError(SENTINEL);
  // The calls run in order while the array is built; only the error left by the last one is
  // checked afterwards.
  const Case cases[] = {
      {"GlobalFree twice", GlobalFree(h) == h},
      {"GlobalLock", GlobalLock(h) == nullptr},
      {"GlobalUnlock", GlobalUnlock(h) == FALSE},
      {"GlobalSize", GlobalSize(h) == 0},
      {"GlobalReAlloc", GlobalReAlloc(h, 64, GMEM_MOVEABLE) == 0},
      {"foreign value", GlobalLock(0x12345) == nullptr},
      {"a file handle's kind", GlobalSize(0x80000001u) == 0},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.refused) << c.what;
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The block that may share the freed slot must be untouched.
  EXPECT_EQ(GlobalSize(other), 32u);
  GlobalFree(other);
}

TEST(GlobalMemory, RaiiOwnersReleaseOnScopeExit) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  {
    quorlin::UniqueGlobal owned = quorlin::allocateGlobal(10, true);
    quorlin::GlobalLockGuard lock(owned.get());
    EXPECT_EQ(lock.size(), 10u);
    EXPECT_EQ(GlobalFlags(owned.get()), 1u);
  }
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

}  // namespace
