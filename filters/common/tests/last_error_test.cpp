// Errors across a C boundary: each kind survives the trip through the
// thread's last error, a boundary answers as the contract wants whatever its
// work does, and a load's warnings come back as one.
#include "quorlin/filters/last_error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "quorlin/filters/load_feedback.h"

namespace {

using namespace quorlin;

constexpr ErrorKind EVERY_KIND[] = {ErrorKind::NotOfFormat, ErrorKind::CutShort,    ErrorKind::OverLimit,
                                    ErrorKind::Malformed,   ErrorKind::OutOfMemory, ErrorKind::Stopped,
                                    ErrorKind::InputOutput};

TEST(LastErrorBridge, EveryKindComesBackWithItsWords) {
  for (ErrorKind kind : EVERY_KIND) {
    setLastError(fail(kind, "tile 12: data end at byte 40,312"));
    const auto back = lastError();
    ASSERT_TRUE(back.has_value()) << kind;
    EXPECT_EQ(back->kind, kind);
    EXPECT_EQ(back->message, "tile 12: data end at byte 40,312");
  }
  // A code without words, or words beside a code of no kind, is no error of a module.
  SetLastError(ERROR_HANDLE_EOF);
  EXPECT_FALSE(lastError().has_value());
  QuorlinSetLastErrorText(ERROR_INVALID_HANDLE, "stale handle");
  EXPECT_FALSE(lastError().has_value());
}

TEST(LastErrorBridge, ABoundaryAnswersOneOrZeroWithTheReason) {
  QuorlinSetLastErrorText(ERROR_CANCELLED, "left from before");
  EXPECT_EQ(answerCall([] { return ok(); }), 1);
  EXPECT_EQ(GetLastError(), NO_ERROR);

  EXPECT_EQ(answerCall([]() -> Expected<Warning> { return Warning(fail(ErrorKind::CutShort, "ends early")); }), 1);
  EXPECT_EQ(lastErrorKind(), ErrorKind::CutShort);

  EXPECT_EQ(answerCall([]() -> Status { return fail(ErrorKind::OverLimit, "too wide"); }), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::OverLimit);

  EXPECT_EQ(answerCall([]() -> Status { throw std::bad_alloc(); }), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::OutOfMemory);
  EXPECT_EQ(answerCall([]() -> Status { throw std::runtime_error("?"); }), 0);
  EXPECT_TRUE(lastError().has_value());
}

TEST(LoadFeedback, KeepsTheFirstWarningAndCountsTheRest) {
  LoadFeedback feedback;
  EXPECT_FALSE(feedback.warning().has_value());
  feedback.warn(fail(ErrorKind::CutShort, "tile 3 ends early"));
  EXPECT_EQ(feedback.warning()->message, "tile 3 ends early");
  feedback.warn(fail(ErrorKind::Malformed, "tile 4: line 2 cannot be decoded"));
  EXPECT_EQ(feedback.warning()->message, "tile 3 ends early (and 1 more warning)");
  feedback.warn(fail(ErrorKind::Malformed, "tile 5: line 2 cannot be decoded"));
  EXPECT_EQ(feedback.warning()->kind, ErrorKind::CutShort);
  EXPECT_EQ(feedback.warning()->message, "tile 3 ends early (and 2 more warnings)");
  EXPECT_TRUE(feedback.report(50));  // no callback: go on
}

}  // namespace
