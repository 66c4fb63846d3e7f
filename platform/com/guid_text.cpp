// GUIDs as registry text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <cstdio>
#include <cstring>

#include "quorlin/platform/activation.h"

namespace {

// Gives -1 for any character that is not a hex digit.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[at]; false when one is not a digit.
bool readHex(const char* text, size_t at, int digits, uint32_t& value) {
  // Each digit shifts the value by four bits: "1A" gives 0x1, then 0x1A, which is 26.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = hexDigit(text[at + static_cast<size_t>(i)]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

}  // namespace

extern "C" {

int WINAPI StringFromGUID2(REFGUID guid, char* buffer, int size) {
  // Returns 0 when the buffer cannot hold CHARS_IN_GUID characters. The count returned includes
  // the terminator.
  if (!buffer || size < CHARS_IN_GUID) return 0;
  std::snprintf(buffer, static_cast<size_t>(size),
                "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return CHARS_IN_GUID;
}

HRESULT WINAPI CLSIDFromString(const char* text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  // The length and the fixed punctuation are checked first, so every readHex below stays within
  // the string. Braces sit at 0 and 37, dashes at 9, 14, 19 and 24.
  if (!text || std::strlen(text) != CHARS_IN_GUID - 1 || text[0] != '{' || text[37] != '}' ||
      text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
    return CO_E_CLASSSTRING;
  GUID guid{};
  uint32_t value = 0;
  if (!readHex(text, 1, 8, guid.Data1)) return CO_E_CLASSSTRING;
  if (!readHex(text, 10, 4, value)) return CO_E_CLASSSTRING;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!readHex(text, 15, 4, value)) return CO_E_CLASSSTRING;
  guid.Data3 = static_cast<uint16_t>(value);
  // Two bytes follow the third dash at 20 and 22, and six follow the fourth dash from 25 to 35.
  static constexpr size_t BYTE_AT[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, BYTE_AT[i], 2, value)) return CO_E_CLASSSTRING;
    guid.Data4[i] = static_cast<uint8_t>(value);
  }
  *clsid = guid;
  return S_OK;
}

}  // extern "C"
