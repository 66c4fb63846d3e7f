#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "quorlin/platform/kernel.h"

namespace {

// A thread's last error: the code, and the words a module left to explain it.
struct LastError {
  DWORD code = 0;
  std::string text;
};
thread_local LastError lastError;

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() { return lastError.code; }

void WINAPI SetLastError(DWORD error) {
  lastError.code = error;
  lastError.text.clear();
}

void WINAPI QuorlinSetLastErrorText(DWORD error, const char* text) {
  lastError.code = error;
  try {
    lastError.text.assign(text ? text : "");
  } catch (const std::bad_alloc&) {
    lastError.text.clear();  // the code alone still tells the kind
  }
}

DWORD WINAPI QuorlinGetLastErrorText(char* buffer, DWORD size) {
  const std::string& text = lastError.text;
  if (buffer && size > 0) {
    const size_t copied = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<DWORD>(text.size());
}

}  // extern "C"
