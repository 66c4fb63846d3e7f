// Errors across a C boundary that answers only 0 or 1: the error travels as
// the thread's last error, its kind as the code and its words as the text. A
// call that succeeds clears the last error, or leaves a warning there when it
// read a damaged file as far as it goes.
#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "quorlin/filters/expected.h"
#include "quorlin/platform/kernel.h"

namespace quorlin {

// A warning a successful call may leave: what was damaged and how it was read.
using Warning = std::optional<Error>;

inline DWORD errorCodeOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotOfFormat: return ERROR_BAD_FORMAT;
    case ErrorKind::CutShort: return ERROR_HANDLE_EOF;
    case ErrorKind::OverLimit: return ERROR_FILE_TOO_LARGE;
    case ErrorKind::Malformed: return ERROR_INVALID_DATA;
    case ErrorKind::OutOfMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case ErrorKind::Stopped: return ERROR_CANCELLED;
    case ErrorKind::InputOutput: return ERROR_IO_DEVICE;
  }
  return ERROR_INVALID_DATA;
}

inline std::optional<ErrorKind> errorKindOf(DWORD code) {
  for (ErrorKind kind : {ErrorKind::NotOfFormat, ErrorKind::CutShort, ErrorKind::OverLimit, ErrorKind::Malformed,
                         ErrorKind::OutOfMemory, ErrorKind::Stopped, ErrorKind::InputOutput})
    if (errorCodeOf(kind) == code) return kind;
  return std::nullopt;
}

inline void setLastError(const Error& error) noexcept {
  QuorlinSetLastErrorText(errorCodeOf(error.kind), error.message.c_str());
}

inline void clearLastError() noexcept { SetLastError(NO_ERROR); }

// The thread's last error as an Error, when its code is one of the kinds and
// words came with it (a runtime call since has cleared them).
inline std::optional<Error> lastError() {
  const auto kind = errorKindOf(GetLastError());
  const DWORD length = QuorlinGetLastErrorText(nullptr, 0);
  if (!kind || length == 0) return std::nullopt;
  std::string text(length, '\0');
  QuorlinGetLastErrorText(text.data(), static_cast<DWORD>(text.size() + 1));
  return Error{*kind, std::move(text)};
}

inline std::optional<ErrorKind> lastErrorKind() {
  const auto error = lastError();
  return error ? std::optional<ErrorKind>(error->kind) : std::nullopt;
}

// Runs one export's work and answers as the contract wants: 1 when it
// succeeded (its warning, if any, left as the last error), else 0 with its
// error as the last error. Nothing thrown gets out. `work` gives a Status, or
// an Expected<Warning> when a damaged file can still be read.
template <class Work>
int32_t answerCall(Work&& work) noexcept {
  try {
    auto result = work();
    if (!result) {
      setLastError(result.error());
      return 0;
    }
    if constexpr (std::is_same_v<decltype(result), Expected<Warning>>) {
      if (*result) {
        setLastError(**result);
        return 1;
      }
    }
    clearLastError();
    return 1;
  } catch (const std::bad_alloc&) {
    QuorlinSetLastErrorText(ERROR_NOT_ENOUGH_MEMORY, "memory ran out");
  } catch (...) {
    QuorlinSetLastErrorText(ERROR_INVALID_DATA, "the plug-in met an unexpected failure");
  }
  return 0;
}

}  // namespace quorlin
