// 8-bit automation strings: a 32-bit length, the characters, then a NUL.
#include <cstdlib>
#include <cstring>

#include "quorlin/platform/oleauto.h"

namespace {

constexpr UINT kMaxStringLength = 0x7FFFFFF0u;
constexpr size_t kPrefixBytes = sizeof(uint32_t);

}  // namespace

extern "C" {

BSTR WINAPI SysAllocStringLen(const char* text, UINT length) {
  if (length > kMaxStringLength) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kPrefixBytes + length + 1));
  if (!block) return nullptr;
  const uint32_t prefix = length;
  std::memcpy(block, &prefix, kPrefixBytes);
  char* characters = block + kPrefixBytes;
  if (text) std::memcpy(characters, text, length);
  else std::memset(characters, 0, length);
  characters[length] = '\0';
  return characters;
}

BSTR WINAPI SysAllocString(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  return length > kMaxStringLength ? nullptr : SysAllocStringLen(text, static_cast<UINT>(length));
}

void WINAPI SysFreeString(BSTR text) {
  if (text) std::free(text - kPrefixBytes);
}

UINT WINAPI SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t length = 0;
  std::memcpy(&length, text - kPrefixBytes, kPrefixBytes);
  return length;
}

}  // extern "C"
