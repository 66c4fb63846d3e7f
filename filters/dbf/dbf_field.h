// One field of a dBase table and the text its values show as.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorlin::dbf {

constexpr size_t DBF_NAME_BYTES = 11;

struct DbfField {
  std::string name;  // trailing spaces and NULs removed
  char type = 'C';
  uint8_t length = 0;  // bytes the value takes in each record
};

// The field's column width in characters: the longer of its name and its
// values; a date gets two more characters for its slashes.
int32_t dbfColumnWidth(const DbfField& field);

// The text a value shows, from the field's raw bytes. The text ends at its
// first NUL, like the C string it is drawn from. Bytes past the field's length
// read as NUL, so a short date field never shows bytes of another field.
std::string dbfValueText(const DbfField& field, std::span<const uint8_t> raw);

// A value is blank when its text holds only spaces within the first `length`
// characters (the text's end stops the test); a field of length 0 is blank.
bool isBlankValue(std::string_view text, uint8_t length);

// The text without its trailing spaces and NULs.
std::string_view trimTrailing(std::string_view text);

}  // namespace quorlin::dbf
