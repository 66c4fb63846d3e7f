/*
 * Tests the process-wide HandleTable directly with a minimal Probe object, and through GlobalAlloc
 * across threads. Handles must be nonzero, stay unique while slots are reused, and keep bit 31
 * clear. They must resolve only for the kind they were added with, and stop resolving once
 * removed.
 */
#include "kernel/handle_table.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "quorlin/platform/kernel.h"

namespace quorlin::platform {
namespace {

class Probe final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Pointer;
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
};

TEST(HandleTable, HandlesAreNonzeroUniqueAndKeepBit31Clear) {
  auto& table = HandleTable::instance();
  std::vector<uint32_t> handles;
  std::set<uint32_t> seen;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t h = table.add(std::make_shared<Probe>());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h & 0x80000000u, 0u);
    EXPECT_TRUE(seen.insert(h).second);
    handles.push_back(h);
    // Churn so that slots are reused and generations advance.
    if (i % 2) {
      // On each odd i the previous even handle is removed, so by the end every even handle has
      // been freed while later adds reuse its slot.
      ASSERT_TRUE(table.remove(handles[i - 1], HandleKind::Pointer));
    }
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    // Even handles were freed and must stay dead; odd ones are still live and are removed here to
    // clean up.
    if (i % 2 == 0 && i + 1 < handles.size()) {
      EXPECT_EQ(table.find(handles[i], HandleKind::Pointer), nullptr) << "freed handle resolves";
    } else {
      EXPECT_TRUE(table.remove(handles[i], HandleKind::Pointer));
    }
  }
}

TEST(HandleTable, RefusesWrongKindAndForeignValues) {
  auto& table = HandleTable::instance();
  const uint32_t h = table.add(std::make_shared<Probe>());
  EXPECT_EQ(table.find(h, HandleKind::Memory), nullptr);
  EXPECT_EQ(table.remove(h, HandleKind::File), nullptr);
  // h ^ 0x00100000 differs from a live handle in one bit and must not resolve.
  for (uint32_t foreign : {0u, 1u, 0xFFFFFFFFu, 0x80000001u, h ^ 0x00100000u})
    EXPECT_EQ(table.find(foreign, HandleKind::Pointer), nullptr) << foreign;
  EXPECT_NE(table.remove(h, HandleKind::Pointer), nullptr);
}

TEST(HandleTable, ConcurrentAllocationAndFreeKeepCounts) {
  const size_t before = QuorlinLiveGlobalBlocks();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        p[0] = 1;
        GlobalUnlock(h);
        GlobalFree(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The count only returns to its starting value if every concurrent allocation and free was kept.
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), before);
}

}  // namespace
}  // namespace quorlin::platform
