// The C boundary of GDI: nothing thrown inside may cross it.
#pragma once

#include <new>

#include "quorlin/platform/kernel.h"

namespace quorlin::platform {

// Runs `body`; on an exception sets the last error and returns `failure`.
template <class R, class Body>
R guardedCall(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return failure;
}

// Sets the last error and returns `failure`, for early exits.
template <class R>
R failWith(DWORD error, R failure) {
  SetLastError(error);
  return failure;
}

}  // namespace quorlin::platform
