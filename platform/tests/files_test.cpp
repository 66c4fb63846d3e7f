/*
 * Checks the Win32 file calls against real files in a temporary folder. It covers writing then
 * seeking and reading, a file pointer whose high part goes above four gigabytes, and each creation
 * disposition with the last error it leaves. It also covers handles that were closed or belong to
 * another kind, and the table that maps pointers to DWORD handles.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorlin/platform/kernel.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using quorlin::testing::TempDir;

HANDLE openFile(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, 0);
}

TEST(Files, WriteSeekReadAndSize) {
  TempDir dir;
  const std::string path = dir.file("data.bin");
  HANDLE f = openFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(f, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Seeded non-zero so the test sees GetFileSize write zero into the high part for a 10-byte file.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(f, &high), 10u);
  EXPECT_EQ(high, 0u);

  EXPECT_EQ(SetFilePointer(f, 4, nullptr, FILE_BEGIN), 4u);
  // Two bytes back from the end of a 10-byte file lands on 8.
  EXPECT_EQ(SetFilePointer(f, -2, nullptr, FILE_END), 8u);
  LONG hi = 0;
  EXPECT_EQ(SetFilePointer(f, 3, &hi, FILE_BEGIN), 3u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(f, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 7u);  // a short read at the end of the file still succeeds
  EXPECT_EQ(std::string(buffer, n), "3456789");
  ASSERT_TRUE(ReadFile(f, buffer, 4, &n, nullptr));
  // At the end of the file a read succeeds with zero bytes rather than failing.
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(CloseHandle(f));
}

TEST(Files, SeekBeyondFourGigabytesUsesTheHighPart) {
  TempDir dir;
  HANDLE f = openFile(dir.file("sparse"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  LONG high = 1;
  // High part 1 with low part 16 means offset 4294967312. The low part is returned and the high
  // part stays 1.
  EXPECT_EQ(SetFilePointer(f, 16, &high, FILE_BEGIN), 16u);
  EXPECT_EQ(high, 1);
  high = 0;
  EXPECT_EQ(SetFilePointer(f, 0, &high, FILE_CURRENT), 16u);
  EXPECT_EQ(high, 1);
  SetLastError(0);
  // With no high part, -1 is a signed offset one byte before the start.
  EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  CloseHandle(f);
}

TEST(Files, DispositionsAndErrors) {
  TempDir dir;
  const std::string path = dir.file("x");
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
  };
  // The cases run in order on one path, and each depends on what the one before left: the first
  // CREATE_NEW makes the file the second then finds. OPEN_ALWAYS and CREATE_ALWAYS on an existing
  // file succeed yet still set ERROR_ALREADY_EXISTS.
  const Case cases[] = {
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
      {CREATE_NEW, false, true, NO_ERROR},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, true, true, NO_ERROR},
  };
  for (const Case& c : cases) {
    if (!c.exists) DeleteFileA(path.c_str());
    // A value no call sets here, so a call that leaves the last error untouched fails the NO_ERROR
    // cases.
    SetLastError(0xDEADBEEF);
    HANDLE f = openFile(path, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(f != INVALID_HANDLE_VALUE, c.opens) << c.disposition;
    EXPECT_EQ(GetLastError(), c.error) << c.disposition;
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  // A folder cannot be opened as a file, and neither can a file under a missing folder.
  EXPECT_EQ(openFile(dir.path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(openFile(dir.file("missing/deeper"), GENERIC_READ, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
}

TEST(Files, ClosedAndForeignHandlesFailCleanly) {
  TempDir dir;
  HANDLE f = openFile(dir.file("y"), GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(CloseHandle(f));
  // Seeded so the test sees the failed read reset the count to zero.
  DWORD n = 99;
  char byte = 0;
  SetLastError(0);
  EXPECT_FALSE(ReadFile(f, &byte, 1, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(f));
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_FALSE(CloseHandle(block));  // a memory block is not a file
  EXPECT_EQ(GetFileSize(block, nullptr), INVALID_FILE_SIZE);
  GlobalFree(block);
}

TEST(PointerHandles, ResolveUntilReleased) {
  int target = 5;
  const DWORD h = QuorlinRegisterPointer(&target);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(QuorlinResolvePointer(h), &target);
  EXPECT_TRUE(QuorlinReleasePointer(h));
  EXPECT_EQ(QuorlinResolvePointer(h), nullptr);
  EXPECT_FALSE(QuorlinReleasePointer(h));
  // Null cannot be registered; zero is the handle that signals failure.
  EXPECT_EQ(QuorlinRegisterPointer(nullptr), 0u);
}

}  // namespace
