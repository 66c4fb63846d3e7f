/*
 * Loads the test plug-in and drives its exports as a host would: InitFilter, then GetFileInfo,
 * then GetFile. It checks the page table and run image that GetFile hands back. The fixture finds
 * each export by ordinal 1, 2 and 3, and one test compares two of them with lookups by name.
 * Counting live global blocks before and after shows that a load, whether finished or stopped,
 * leaves nothing allocated once the caller frees what it was given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;

class TestPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = UniqueModule(LoadLibraryA((quorlin::testing::testPluginDir() + "/CVF32TST.so").c_str()));
    ASSERT_TRUE(module_);
    // MAKEINTRESOURCEA turns an ordinal into the name argument, so GetProcAddress looks the export
    // up by number.
    init_ = reinterpret_cast<InitFilterProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(1)));
    info_ = reinterpret_cast<GetFileInfoProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(2)));
    file_ = reinterpret_cast<GetFileProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(3)));
    ASSERT_TRUE(init_ && info_ && file_);
  }
  UniqueModule module_;
  InitFilterProc init_ = nullptr;
  GetFileInfoProc info_ = nullptr;
  GetFileProc file_ = nullptr;
};

// Progress callbacks: returning 1 lets a load go on, and stopAtOnce's 0 cancels at the first
// report.
int32_t WINAPI goOn(int32_t) { return 1; }
int32_t WINAPI stopAtOnce(int32_t) { return 0; }

TEST_F(TestPlugin, ExportsResolveByNameAndOrdinalAlike) {
  EXPECT_EQ(reinterpret_cast<void*>(init_),
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "InitFilter")));
  EXPECT_EQ(reinterpret_cast<void*>(file_),
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "GetFile")));
}

TEST_F(TestPlugin, InitFilterFillsAClearedDescriptorAndKeepsBytesAfterEachText) {
  FilterDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof descriptor);
  // Filling name with 'x' after clearing shows which bytes the plug-in writes: its text and NUL,
  // and nothing after them.
  std::memset(descriptor.name, 'x', sizeof descriptor.name);
  init_(&descriptor, 0, 0);
  EXPECT_STREQ(descriptor.designer, "Corvalen");
  EXPECT_STREQ(descriptor.name, "Test Filter");
  EXPECT_EQ(descriptor.name[12], 'x');  // after "Test Filter" and its NUL
  EXPECT_STREQ(descriptor.extension, "TST");
  EXPECT_EQ(descriptor.kind, KIND_MONO_RASTER);
  EXPECT_EQ(descriptor.writerCode, 0);
}

TEST_F(TestPlugin, PageTableAndRunImageComeBackLineByLineAndFreeAsOneUnit) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  FileRequest request{};
  // The plug-in takes the 40 × 30 size from the file name alone; no file exists at this path.
  copyText(request.fileName, "/nowhere/40x30.tst");
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&goOn)));
  request.progress = progress.get();
  // GetFileInfo fills the width and height that GetFile then reads from the same request, so it
  // must be called first.
  ASSERT_EQ(info_(&request), 1);
  EXPECT_EQ(request.width, 40);
  ASSERT_EQ(file_(&request, 0), 1);
  ASSERT_EQ(request.pageCount, 1);

  HGLOBAL image = 0;
  {
    // The table is locked only inside this scope; the image handle is copied out before the lock
    // ends.
    GlobalLockGuard table(request.pageTable);
    const auto* entry = reinterpret_cast<const PageEntry*>(table.data());
    EXPECT_EQ(entry->width, 40);
    EXPECT_EQ(entry->height, 30);
    image = entry->image;
  }
  auto reader = RunImageReader::open(image);
  ASSERT_TRUE(reader.ok());
  int lines = 0;
  auto status = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    // Line y should hold one run [y, 2y + 1) clipped to 40: y = 5 gives [5, 11), and y = 25 gives
    // [25, 40).
    const int start = std::min<int>(static_cast<int>(y), 40);
    const int end = std::min<int>(2 * static_cast<int>(y) + 1, 40);
    if (start < end) {
      EXPECT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].start, start);
      EXPECT_EQ(runs[0].end, end);
    } else {
      EXPECT_TRUE(runs.empty());
    }
    ++lines;
    return true;
  });
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(lines, 30);
  // The caller owns both the run image and the page table. Only after both are freed does the
  // block count return to its start.
  freeRunImage(image);
  GlobalFree(request.pageTable);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

TEST_F(TestPlugin, ProgressThatStopsLeavesNothingAllocated) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  FileRequest request{};
  copyText(request.fileName, "/nowhere/100x500.tst");
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&stopAtOnce)));
  request.progress = progress.get();
  ASSERT_EQ(info_(&request), 1);
  EXPECT_EQ(file_(&request, 0), 0);
  EXPECT_EQ(request.pageTable, 0u);
  EXPECT_EQ(request.pageCount, 0);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

}  // namespace
