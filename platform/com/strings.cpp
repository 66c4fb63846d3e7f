// 8-bit automation strings: a 32-bit length, the characters, then a NUL.
#include <cstdlib>
#include <cstring>

#include "quorlin/platform/oleauto.h"

namespace {

// A longer length makes SysAllocStringLen return null instead of allocating.
constexpr UINT MAX_STRING_LENGTH = 0x7FFFFFF0u;
constexpr size_t PREFIX_BYTES = sizeof(uint32_t);

}  // namespace

extern "C" {

// The block is laid out as the length, then length characters, then a NUL, and the returned
// pointer starts past the prefix; SysFreeString and SysStringLen step back by PREFIX_BYTES. For
// example, length 3 takes 8 bytes. Null text gives zero-filled characters.
BSTR WINAPI SysAllocStringLen(const char* text, UINT length) {
  if (length > MAX_STRING_LENGTH) return nullptr;
  auto* block = static_cast<char*>(std::malloc(PREFIX_BYTES + length + 1));
  if (!block) return nullptr;
  const uint32_t prefix = length;
  // memcpy writes the prefix without needing an aligned address.
  std::memcpy(block, &prefix, PREFIX_BYTES);
  char* characters = block + PREFIX_BYTES;
  if (text) std::memcpy(characters, text, length);
  else std::memset(characters, 0, length);
  characters[length] = '\0';
  return characters;
}

// The length comes from strlen, so the copy stops at the first NUL.
BSTR WINAPI SysAllocString(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  return length > MAX_STRING_LENGTH ? nullptr : SysAllocStringLen(text, static_cast<UINT>(length));
}

// Only pointers made by SysAllocStringLen may come here, since the start of the block is found by
// stepping back over the prefix.
void WINAPI SysFreeString(BSTR text) {
  if (text) std::free(text - PREFIX_BYTES);
}

// A null string reads as length 0.
UINT WINAPI SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t length = 0;
  std::memcpy(&length, text - PREFIX_BYTES, PREFIX_BYTES);
  return length;
}

}  // extern "C"
