// The thread's last error: a code, and the words a module left beside it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "quorlin/platform/kernel.h"

namespace {

TEST(LastError, KeepsWordsBesideTheCodeUntilTheNextSetLastError) {
  QuorlinSetLastErrorText(ERROR_HANDLE_EOF, "tile 12 ends early");
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  char text[64] = "x";
  EXPECT_EQ(QuorlinGetLastErrorText(text, sizeof text), 18u);
  EXPECT_STREQ(text, "tile 12 ends early");

  // Cut to fit, always terminated; the whole length is still told.
  char small[5];
  EXPECT_EQ(QuorlinGetLastErrorText(small, sizeof small), 18u);
  EXPECT_STREQ(small, "tile");
  EXPECT_EQ(QuorlinGetLastErrorText(nullptr, 0), 18u);

  // A plain code carries no words: stale ones would explain the wrong error.
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(QuorlinGetLastErrorText(text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  QuorlinSetLastErrorText(ERROR_INVALID_DATA, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(QuorlinGetLastErrorText(nullptr, 0), 0u);
}

TEST(LastError, IsEachThreadsOwn) {
  QuorlinSetLastErrorText(ERROR_CANCELLED, "here");
  std::string seen;
  DWORD seenCode = 1;
  std::thread([&] {
    seenCode = GetLastError();
    char text[16] = "unset";
    QuorlinGetLastErrorText(text, sizeof text);
    seen = text;
    QuorlinSetLastErrorText(ERROR_HANDLE_EOF, "there");
  }).join();
  EXPECT_EQ(seenCode, NO_ERROR);
  EXPECT_EQ(seen, "");
  char text[16];
  QuorlinGetLastErrorText(text, sizeof text);
  EXPECT_STREQ(text, "here");
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
}

}  // namespace
