/*
 * Tests of the memory stream made by CreateStreamOnHGlobal. It grows as it is written and reads
 * the bytes back, it refuses seeks that fall outside its data or use an unknown origin, and it
 * either frees its global block on release or leaves a caller's block alone. newStream asks for a
 * fresh block that the stream frees when released, and the live-block count in the last test
 * checks that.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "quorlin/platform/com.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/unique_handles.h"

namespace {

using quorlin::com::ComPtr;

ComPtr<IStream> newStream() {
  ComPtr<IStream> stream;
  // Passing 0 asks for a new block, and TRUE makes the stream free that block when it is released.
  EXPECT_EQ(CreateStreamOnHGlobal(0, TRUE, stream.put()), S_OK);
  return stream;
}

TEST(MemoryStream, GrowsAsWrittenAndReadsBack) {
  auto stream = newStream();
  std::vector<uint8_t> bytes(10000);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  // Writes in 7-byte chunks so the stream has to grow many times; 10000 bytes take 1429 writes,
  // the last of them 10000 - 9996 = 4 bytes.
  for (size_t i = 0; i < bytes.size(); i += 7) {
    ULONG written = 0;
    const ULONG count = static_cast<ULONG>(std::min<size_t>(7, bytes.size() - i));
    ASSERT_EQ(stream->Write(bytes.data() + i, count, &written), S_OK);
    ASSERT_EQ(written, count);
  }
  STATSTG statistics{};
  ASSERT_EQ(stream->Stat(&statistics, 0), S_OK);
  EXPECT_EQ(statistics.cbSize, bytes.size());

  // Starts at 99 so the check below shows that Seek really wrote the new position.
  ULONGLONG position = 99;
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position, 0u);
  // Asks for 5 bytes more than were written, so Read has to stop short at 10000.
  std::vector<uint8_t> back(bytes.size() + 5);
  ULONG read = 0;
  EXPECT_EQ(stream->Read(back.data(), static_cast<ULONG>(back.size()), &read), S_FALSE)
      << "a short read says so";
  EXPECT_EQ(read, bytes.size());
  back.resize(read);
  EXPECT_EQ(back, bytes);
}

TEST(MemoryStream, SeeksWithinBoundsOnly) {
  auto stream = newStream();
  ULONG written = 0;
  ASSERT_EQ(stream->Write("abcdef", 6, &written), S_OK);
  ULONGLONG position = 0;
  EXPECT_EQ(stream->Seek(-2, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position, 4u);
  // From position 4, an offset of -5 would land at -1, before the start of the stream.
  EXPECT_EQ(stream->Seek(-5, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
  // 7 is not one of the STREAM_SEEK_ origins.
  EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);
  char two[2];
  ULONG read = 0;
  // A null position pointer is allowed when the caller doesn't need the new offset.
  ASSERT_EQ(stream->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Read(two, 2, &read), S_OK);
  EXPECT_EQ(std::string(two, 2), "ef");
}

TEST(MemoryStream, OverACallersBlockWhichOutlivesTheStream) {
  quorlin::UniqueGlobal block = quorlin::allocateGlobal(3, false);
  {
    // The guard's scope ends before the stream is made, so the block is no longer locked when the
    // stream uses it.
    quorlin::GlobalLockGuard bytes(block.get());
    std::copy_n("xyz", 3, bytes.data());
  }
  ComPtr<IStream> stream;
  // FALSE means the stream must not free the caller's block when it is released.
  ASSERT_EQ(CreateStreamOnHGlobal(block.get(), FALSE, stream.put()), S_OK);
  HGLOBAL behind = 0;
  ASSERT_EQ(GetHGlobalFromStream(stream.get(), &behind), S_OK);
  EXPECT_EQ(behind, block.get());
  char text[3];
  ULONG read = 0;
  EXPECT_EQ(stream->Read(text, 3, &read), S_OK);
  EXPECT_EQ(std::string(text, 3), "xyz");
  stream.reset();
  EXPECT_EQ(GlobalSize(block.get()), 3u) << "the caller's block stays";
  EXPECT_EQ(CreateStreamOnHGlobal(0xDEAD, FALSE, stream.put()), E_INVALIDARG);
}

TEST(MemoryStream, DeleteOnReleaseFreesItsBlock) {
  const size_t before = QuorlinLiveGlobalBlocks();
  auto stream = newStream();
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), before + 1);
  // Releasing the only reference frees the block, which brings the count back to its starting
  // value.
  stream.reset();
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), before);
}

}  // namespace
