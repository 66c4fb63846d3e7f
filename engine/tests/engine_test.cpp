/*
 * Tests the engine's lifecycle and document handling against a test plug-in folder and a per-user
 * registry key. The fixture creates the key, starts the engine on it and registers recordProgress
 * as the callback that each document record carries. Teardown stops the engine and closes the key,
 * and every test that stops the engine starts it again before returning, so teardown finds one
 * running. Leaks are checked by comparing QuorlinLiveGlobalBlocks before and after a test.
 * Progress reports are checked through the shared ProgressLog.
 */
#include "engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorlin/engine/engine_api.h"
#include "quorlin/platform/registry.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::engine;

// Filled by recordProgress: every percent reported, the last context seen, and the call count from
// which it asks the load to stop.
struct ProgressLog {
  std::vector<int32_t> percents;
  int32_t context = 0;
  int32_t stopAt = -1;  // answer 0 from this call on
};
// Global because the callback is a plain function with no user data; SetUp points it at the
// current fixture's log.
ProgressLog* activeLog = nullptr;

// Records the call, then returns 1 to go on or 0 to stop. Once stopAt is set, the answer turns 0
// when the number of recorded calls exceeds it. With stopAt 2, calls one and two return 1 and the
// third returns 0; with stopAt 0 the first call already stops.
int32_t WINAPIV recordProgress(int32_t context, int32_t, int32_t percent) {
  activeLog->context = context;
  activeLog->percents.push_back(percent);
  return activeLog->stopAt >= 0 && static_cast<int32_t>(activeLog->percents.size()) > activeLog->stopAt ? 0 : 1;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key is created or opened under the current user and is the engine's settings root in
    // every test; filter settings land in subkeys of it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QuorlinEngineTest", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &settings_, nullptr),
              ERROR_SUCCESS);
    startEngine(quorlin::testing::testPluginDir(), settings_);
    activeLog = &log_;
    // The registered handle, not the raw function address, is what recordFor puts into each
    // record's progressProc; it is held for the fixture's lifetime.
    progress_ = UniquePointerHandle(QuorlinRegisterPointer(reinterpret_cast<void*>(&recordProgress)));
  }
  void TearDown() override {
    stopEngine();
    RegCloseKey(settings_);
  }
  // The running engine; the slot keeps it while the test holds the reference.
  Engine& engine() { return *RunningEngine(); }
  // Linear scan by descriptor name, returning -1 when no filter matches; tests look filters up by
  // name because their indices follow load order.
  int indexOf(const char* name) {
    for (size_t i = 0; i < engine().filters().size(); ++i)
      if (std::strcmp(engine().filters().descriptor(i).name, name) == 0) return static_cast<int>(i);
    return -1;
  }
  // A zeroed record for a file under "/pictures/", cut by snprintf to fit fileName, with the
  // registered callback and a fixed context that the load test expects to see passed back.
  DocumentRecord recordFor(const char* name) {
    DocumentRecord record{};
    std::snprintf(record.fileName, sizeof record.fileName, "/pictures/%s", name);
    record.progressProc = progress_.get();
    record.progressContext = 0x5151;
    return record;
  }

  HKEY settings_ = 0;
  ProgressLog log_;
  UniquePointerHandle progress_;
};

TEST_F(EngineTest, LoadsTheFolderPluginsInNameOrderAndListsTheirDescriptors) {
  ASSERT_EQ(engine().filters().size(), 2u);  // the ordinal test module is not a CVF32 plug-in
  // "Test Filter B" comes first though "Test Filter" sorts before it, so the order follows the
  // plug-in files, not the descriptor names.
  EXPECT_STREQ(engine().filters().descriptor(0).name, "Test Filter B");
  EXPECT_STREQ(engine().filters().descriptor(1).name, "Test Filter");
  // The descriptors are one contiguous array, and the test pins the distance between neighbours at
  // 824 bytes.
  const FilterDescriptor* list = engine().filters().descriptors();
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&list[1]) - reinterpret_cast<const uint8_t*>(&list[0]), 824);
}

TEST_F(EngineTest, FilterChoiceFollowsPreferenceExclusionAndPriority) {
  const int a = indexOf("Test Filter");
  const int b = indexOf("Test Filter B");
  FilterDescriptor* descriptors = engine().filters().descriptors();
  // Priority 5 lets filter a win whenever no filter is preferred, so the first case picks a over
  // b.
  descriptors[a].priority = 5;
  struct Case {
    const char* file;
    int preferred;
    bool excludeA;
    int expected;  // filter index, or -1 for refused
  };
  const Case cases[] = {
      {"40x30.tst", -1, false, a},         // higher priority first
      {"40x30.tst", b, false, b},          // the preferred filter first
      {"40x30onlyB.tst", a, false, b},     // refused by the first, taken by the next
      {"40x30.tst", -1, true, b},          // an excluded filter takes no part
      {"40x30.tst", a, true, a},           // unless it is the one asked for
      {"40x30.bmp", -1, false, -1},        // nobody reads it
  };
  // Each case sets a's exclusion afresh and opens a new record; close runs even when the open
  // failed, so no document stays open into the next case.
  for (const Case& c : cases) {
    descriptors[a].excluded = c.excludeA;
    DocumentRecord record = recordFor(c.file);
    const bool opened = engine().open(c.preferred, record);
    EXPECT_EQ(opened, c.expected >= 0) << c.file;
    if (opened) {
      EXPECT_EQ(static_cast<int>(engine().document(record)->filterIndex()), c.expected) << c.file;
    }
    engine().close(record);
  }
}

TEST_F(EngineTest, PrioritiesAndExclusionsPersistUnderTheSettingsKey) {
  // The live descriptors are changed; the stop stores them and the following start reads them back
  // from the key.
  engine().filters().descriptors()[indexOf("Test Filter")].priority = 7;
  engine().filters().descriptors()[indexOf("Test Filter B")].excluded = 1;
  stopEngine();
  startEngine(quorlin::testing::testPluginDir(), settings_);
  EXPECT_EQ(engine().filters().descriptor(indexOf("Test Filter")).priority, 7);
  EXPECT_EQ(engine().filters().descriptor(indexOf("Test Filter B")).excluded, 1);
  // Deleting the filters' subkeys lets later tests start with default settings; "CVF32TST" holds
  // "Test Filter", as the next test reads back.
  RegDeleteKeyA(settings_, "CVF32TST");
  RegDeleteKeyA(settings_, "CVF32TSB");
}

TEST_F(EngineTest, SettingsAreSavedEvenWhenTheCallerClosedItsKeyFirst) {
  // The control closes its settings key before it stops the engine.
  stopEngine();
  // A second handle to the same key is given to the engine and closed right after the start, so
  // the engine runs on without the handle it was given.
  HKEY callers = 0;
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QuorlinEngineTest", 0, KEY_ALL_ACCESS, &callers);
  startEngine(quorlin::testing::testPluginDir(), callers);
  RegCloseKey(callers);
  engine().filters().descriptors()[indexOf("Test Filter")].priority = 3;
  // The stop must still write under the key: the value is read back through the fixture's own
  // handle, as "Priority" in the "CVF32TST" subkey.
  stopEngine();
  HKEY filterKey = 0;
  ASSERT_EQ(RegOpenKeyExA(settings_, "CVF32TST", 0, KEY_READ, &filterKey), ERROR_SUCCESS);
  int32_t priority = 0;
  DWORD size = sizeof priority;
  EXPECT_EQ(RegQueryValueExA(filterKey, "Priority", nullptr, nullptr, reinterpret_cast<BYTE*>(&priority), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(priority, 3);
  RegCloseKey(filterKey);
  RegDeleteKeyA(settings_, "CVF32TST");
  RegDeleteKeyA(settings_, "CVF32TSB");
  // Restarts on the fixture's key so TearDown has a running engine to stop.
  startEngine(quorlin::testing::testPluginDir(), settings_);
}

TEST_F(EngineTest, InternetAskedForBeforeAStartHoldsForTheEngine) {
  stopEngine();
  // The request is made while no engine runs and must carry into the next start.
  requestInternet();
  startEngine(quorlin::testing::testPluginDir(), settings_);
  EXPECT_TRUE(engine().internetEnabled());
}

TEST_F(EngineTest, InternetAccessEndsWhenTheEngineStopsAndOutlivesARestart) {
  requestInternet();
  EXPECT_TRUE(engine().internetEnabled());
  startEngine(quorlin::testing::testPluginDir(), settings_);  // a restart is no stop
  EXPECT_TRUE(engine().internetEnabled());
  // Only a real stop clears the request, so the start after it comes up without internet access.
  stopEngine();
  startEngine(quorlin::testing::testPluginDir(), settings_);
  EXPECT_FALSE(engine().internetEnabled());
}

TEST_F(EngineTest, LoadForwardsProgressAndCloseFreesEverything) {
  // The block count taken before the open must match the count after close, proving every block
  // the load made is freed.
  const size_t blocks = QuorlinLiveGlobalBlocks();
  DocumentRecord record = recordFor("100x700.tst");
  ASSERT_TRUE(engine().open(-1, record));
  ASSERT_EQ(engine().load(record), 0);
  EXPECT_EQ(record.kind, KIND_MONO_RASTER);
  EXPECT_EQ(record.pageCount, 1);
  EXPECT_NE(record.pageTable, 0u);
  EXPECT_EQ(record.progress, 0u);
  // The last report is 100 and the context is the record's progressContext, so the record's
  // callback and context reach the filter unchanged.
  ASSERT_FALSE(log_.percents.empty());
  EXPECT_EQ(log_.percents.back(), 100);
  EXPECT_EQ(log_.context, 0x5151);
  EXPECT_TRUE(engine().selectPage(record, 0));
  // The document has one page, so index 1 is refused.
  EXPECT_FALSE(engine().selectPage(record, 1));
  auto entry = engine().document(record)->page(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->width, 100);
  EXPECT_EQ(entry->height, 700);
  engine().close(record);
  // Close resets the record's page table as well as freeing it.
  EXPECT_EQ(record.pageTable, 0u);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

TEST_F(EngineTest, AStopFromTheControlEndsTheLoadWithNothingLeft) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  DocumentRecord record = recordFor("100x700.tst");
  // With stopAt 0 the first progress call answers 0, so the load stops at its first report.
  log_.stopAt = 0;
  ASSERT_TRUE(engine().open(-1, record));
  EXPECT_EQ(engine().load(record), ENGINE_LOAD_STOPPED);
  // A stopped load leaves no kind, no page table and no live blocks behind.
  EXPECT_EQ(record.kind, 0);
  EXPECT_EQ(record.pageTable, 0u);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  // The stop also closed the document: a second load finds nothing opened.
  EXPECT_EQ(engine().load(record), ENGINE_LOAD_NOT_OPENED);
}

TEST_F(EngineTest, StoppingTheEngineReleasesOpenDocuments) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  DocumentRecord record = recordFor("64x64.tst");
  ASSERT_TRUE(engine().open(-1, record));
  ASSERT_EQ(engine().load(record), 0);
  // No close is called; stopping the engine alone must free the loaded document.
  stopEngine();
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  // Restart for teardown.
  startEngine(quorlin::testing::testPluginDir(), settings_);
}

}  // namespace
