/*
 * Turns a field's raw record bytes into display text and measures the field's column. dbfValueText
 * cuts the bytes to the field's length and picks a form by type letter. isBlankValue and
 * trimTrailing let the page drawer skip empty values and drop padding.
 */
#include "dbf_field.h"

#include <algorithm>
#include <array>

namespace quorlin::dbf {

namespace {

constexpr size_t DATE_DIGITS = 8;

// With no NUL, find returns npos and the whole text is kept.
std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string dateText(std::span<const uint8_t> raw) {
  // Zero-filled, so digits missing from a short field read as NUL.
  std::array<char, DATE_DIGITS> digits{};
  // Raw digits 12345678 show as 56/78/1234.
  std::copy_n(raw.begin(), std::min(raw.size(), DATE_DIGITS), digits.begin());
  // Stored as YYYYMMDD, shown as MM/DD/YYYY.
  const std::string shown{digits[4], digits[5], '/', digits[6], digits[7], '/',
                          digits[0], digits[1], digits[2], digits[3]};
  // A field shorter than five bytes puts a NUL first and shows as empty text.
  return std::string(upToNul(shown));
}

}  // namespace

int32_t dbfColumnWidth(const DbfField& field) {
  const int32_t nameWidth = static_cast<int32_t>(field.name.size());
  // A date of length 8 needs 10 characters for its two slashes.
  const int32_t valueWidth = field.length + (field.type == 'D' ? 2 : 0);
  return std::max(nameWidth, valueWidth);
}

std::string dbfValueText(const DbfField& field, std::span<const uint8_t> raw) {
  raw = raw.first(std::min<size_t>(raw.size(), field.length));
  switch (field.type) {
    case 'C':
    case 'N':
      return std::string(upToNul({reinterpret_cast<const char*>(raw.data()), raw.size()}));
    case 'D':
      return dateText(raw);
    case 'L':
      // Only T or t shows as true; an empty field shows F.
      return !raw.empty() && (raw[0] == 'T' || raw[0] == 't') ? "T" : "F";
    case 'M':
      return "  <MEMO>  ";
    default:
      return "UNKNOWN";
  }
}

bool isBlankValue(std::string_view text, uint8_t length) {
  // substr clamps to the text's size, so a shorter text is tested only as far as it goes.
  const std::string_view tested = text.substr(0, length);
  return std::all_of(tested.begin(), tested.end(), [](char c) { return c == ' '; });
}

std::string_view trimTrailing(std::string_view text) {
  // The two-character view holds a space and a NUL. Text made only of padding finds no position
  // and gives an empty view.
  const size_t last = text.find_last_not_of(std::string_view(" \0", 2));
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace quorlin::dbf
