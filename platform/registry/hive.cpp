/*
 * Reads and writes registry keys as text in the REGEDIT4 format. parse joins backslash-continued
 * lines and checks the header. It turns bracketed lines into keys, together with their ancestors,
 * and the lines under them into values. It keeps going past bad lines, recording only the first
 * problem with its line number. serialise writes a string value as quoted text when it reads back
 * byte for byte, four-byte dwords as dword:, and everything else as hex bytes. Tree deletion and
 * sub key listing compare names in upper case.
 */
#include "hive.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "quorlin/platform/registry.h"

namespace quorlin::platform {
namespace {

std::string upper(const std::string& s) {
  std::string out = s;
  // Goes through unsigned char so that bytes above 127 never reach toupper as negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// A string value is written as text only when reading it back gives the same bytes.
bool writableAsText(const RegistryValue& value) {
  // The last byte must be the terminating zero, and no zero, line feed or carriage return may come
  // before it. "ab\0" passes, while "a\0b\0" is written as hex.
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < value.data.size(); ++i) {
    const uint8_t c = value.data[i];
    if (c == 0 || c == '\n' || c == '\r') return false;
  }
  return true;
}

std::string formatData(const RegistryValue& value) {
  if (writableAsText(value))
    return quote(std::string(value.data.begin(), value.data.end() - 1));
  char buffer[32];
  if (value.type == REG_DWORD && value.data.size() == 4) {
    // Little-endian: bytes 78 56 34 12 give dword:12345678. The top byte is cast first so the
    // shift by 24 stays unsigned.
    const uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                       static_cast<uint32_t>(value.data[3]) << 24;
    std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
    return buffer;
  }
  // Any other type, or a dword that is not four bytes long, is written as comma-separated hex
  // bytes with the type in the prefix.
  std::string out = value.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(value.type) + "):";
  for (size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
    out += buffer;
  }
  return out;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
std::optional<std::string> readQuoted(const std::string& text, size_t& pos) {
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    // A backslash takes the next character literally; one at the very end is kept as it is.
    // Without a closing quote, nothing is returned.
    if (c == '\\' && pos + 1 < text.size()) c = text[++pos];
    out += c;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> readHexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  // The appended comma flushes the last group. Empty groups are skipped, so "01,,02" reads as two
  // bytes. Spaces are ignored even inside a group, so "0 1" is one byte.
  for (char c : text + ",") {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ',') {
      if (digits.empty()) continue;
      // A group of more than two digits is not a byte, and the line fails.
      if (digits.size() > 2) return std::nullopt;
      bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
  }
  return bytes;
}

std::optional<RegistryValue> parseValueLine(const std::string& line) {
  RegistryValue value;
  size_t pos = 0;
  // The caller passes a non-empty line. @ names the default value, which keeps an empty name.
  if (line[0] == '@') {
    pos = 1;
  } else if (line[0] != '"') {
    return std::nullopt;
  } else {
    auto name = readQuoted(line, pos);
    if (!name) return std::nullopt;
    value.name = *name;
  }
  // No space is allowed before the equals sign, and the data must start right after it.
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  const std::string data = line.substr(pos);
  if (!data.empty() && data[0] == '"') {
    size_t at = 0;
    auto text = readQuoted(data, at);
    // The string must end at its closing quote, and any trailing text fails the line. The stored
    // data gets a terminating zero.
    if (!text || at != data.size()) return std::nullopt;
    value.type = REG_SZ;
    value.data.assign(text->begin(), text->end());
    value.data.push_back(0);
    return value;
  }
  if (data.rfind("dword:", 0) == 0) {
    const std::string digits = data.substr(6);
    // One to eight hex digits, so the value fits in 32 bits and stoul cannot throw.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    const uint32_t v = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    value.type = REG_DWORD;
    value.data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return value;
  }
  size_t colon = std::string::npos;
  if (data.rfind("hex:", 0) == 0) {
    value.type = REG_BINARY;
    // colon indexes the ':', so the bytes start after it.
    colon = 3;
  } else if (data.rfind("hex(", 0) == 0) {
    const size_t close = data.find("):");
    // close == 4 means empty parentheses.
    if (close == std::string::npos || close == 4) return std::nullopt;
    const std::string type = data.substr(4, close - 4);
    // The type is read in base 16, up to eight digits.
    if (type.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos || type.size() > 8)
      return std::nullopt;
    value.type = static_cast<uint32_t>(std::stoul(type, nullptr, 16));
    colon = close + 1;
  } else {
    return std::nullopt;
  }
  auto bytes = readHexBytes(data.substr(colon + 1));
  if (!bytes) return std::nullopt;
  value.data = std::move(*bytes);
  return value;
}

bool isHeader(const std::string& line) {
  return line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00";
}

// A short quotation of a line for a message.
std::string excerpt(const std::string& line) {
  constexpr size_t LONGEST = 40;
  // Lines over 40 characters are cut to 40 and get "...".
  return "\"" + (line.size() > LONGEST ? line.substr(0, LONGEST) + "..." : line) + "\"";
}

std::string trim(const std::string& s) {
  // Carriage returns are trimmed too, so lines ending in CR LF read the same as others.
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// Compares character by character in upper case; on a common prefix the shorter string sorts
// first. So "ab" < "ABC", while "Ab" and "aB" are equivalent.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

std::string joinKeyPath(const std::string& parent, const std::string& subKey) {
  std::string out = parent;
  std::string part;
  // The trailing backslash flushes the last part, and empty parts are dropped: parent "A" with sub
  // key "\B\\C\" gives "A\B\C". An empty parent gives no leading backslash.
  for (char c : subKey + "\\") {
    if (c != '\\') {
      part += c;
      continue;
    }
    if (!part.empty()) out += (out.empty() ? "" : "\\") + part;
    part.clear();
  }
  return out;
}

Hive Hive::parse(const std::string& text) {
  Hive hive;
  std::istringstream in(text);
  std::string raw;
  std::string line;
  size_t lineNumber = 0;
  size_t logicalStart = 0;
  bool headerSeen = false;
  RegistryKey* current = nullptr;
  while (std::getline(in, raw)) {
    ++lineNumber;
    // logicalStart marks the first physical line of a logical line, counted from 1, for damage
    // messages.
    if (line.empty()) logicalStart = lineNumber;
    raw = trim(raw);
    // A backslash at the end of a line continues it on the next.
    const bool continues = !line.empty() || raw.find('=') != std::string::npos;
    if (!raw.empty() && raw.back() == '\\' && continues) {
      line += raw.substr(0, raw.size() - 1);
      continue;
    }
    line += raw;
    std::string whole;
    whole.swap(line);
    if (whole.empty() || whole[0] == ';') continue;
    // The header is checked only on the first non-empty, non-comment line. Without it, the damage
    // is noted and that same line is read as content.
    if (!headerSeen) {
      headerSeen = true;
      if (isHeader(whole)) continue;
      hive.noteDamage(logicalStart, "no REGEDIT4 header");
    }
    // Lines such as "[-Key]" and "[]" are not key lines; they reach parseValueLine and are noted
    // as unreadable.
    if (whole.front() == '[' && whole.back() == ']' && whole.size() > 2 && whole[1] != '-') {
      // joinKeyPath drops empty parts, so "[A\B\]" names the key A\B. createKey also creates every
      // ancestor.
      const std::string path = joinKeyPath("", whole.substr(1, whole.size() - 2));
      hive.createKey(path);
      current = hive.key(path);
      continue;
    }
    auto value = parseValueLine(whole);
    // Reading goes on after a bad line or a value that comes before any key.
    if (!value || !current) {
      hive.noteDamage(logicalStart, (value ? "a value outside any key: " : "cannot be read: ") +
                                        excerpt(whole));
      continue;
    }
    // A value repeated under a key replaces the earlier one.
    current->values[value->name] = std::move(*value);
  }
  // A backslash-continued line still open at the end of the text is damage.
  if (!line.empty()) hive.noteDamage(logicalStart, "the file ends inside a continued line");
  return hive;
}

void Hive::noteDamage(size_t line, const std::string& what) {
  // Only the first damage message is kept; later ones are dropped.
  if (damage_.empty()) damage_ = "line " + std::to_string(line) + ": " + what;
}

std::string Hive::serialise() const {
  // Each key follows a blank line and its bracketed path, with its values in the order of its
  // value map.
  std::string out = "REGEDIT4\n";
  for (const auto& [_, key] : keys_) {
    out += "\n[" + key.path + "]\n";
    for (const auto& [__, value] : key.values)
      out += (value.name.empty() ? std::string("@") : quote(value.name)) + "=" +
             formatData(value) + "\n";
  }
  return out;
}

bool Hive::hasKey(const std::string& path) const { return keys_.count(path) != 0; }

RegistryKey* Hive::key(const std::string& path) {
  auto it = keys_.find(path);
  return it == keys_.end() ? nullptr : &it->second;
}

// Makes every prefix of the path: "A\B\C" creates A, A\B and A\B\C where missing. Returns true
// when at least one of them was new.
bool Hive::createKey(const std::string& path) {
  bool created = false;
  std::string prefix;
  std::string part;
  for (char c : path + "\\") {
    if (c != '\\') {
      part += c;
      continue;
    }
    prefix += (prefix.empty() ? "" : "\\") + part;
    part.clear();
    if (!keys_.count(prefix)) {
      keys_[prefix].path = prefix;
      created = true;
    }
  }
  return created;
}

bool Hive::deleteTree(const std::string& path) {
  if (!hasKey(path)) return false;
  // Names are compared in upper case, so deleting A\B removes a\b\c but not A\BC.
  const std::string prefix = upper(path) + "\\";
  for (auto it = keys_.begin(); it != keys_.end();) {
    const std::string name = upper(it->first);
    if (name == upper(path) || name.compare(0, prefix.size(), prefix) == 0)
      it = keys_.erase(it);
    else
      ++it;
  }
  return true;
}

Hive::DeleteResult Hive::deleteKey(const std::string& path) {
  auto it = keys_.find(path);
  if (it == keys_.end()) return DeleteResult::Missing;
  // A key that has direct sub keys is left in place.
  if (!subkeyNames(path).empty()) return DeleteResult::HasSubkeys;
  keys_.erase(it);
  return DeleteResult::Deleted;
}

std::vector<std::string> Hive::subkeyNames(const std::string& path) const {
  std::vector<std::string> names;
  const std::string prefix = upper(path) + "\\";
  for (const auto& [name, key] : keys_) {
    // Skips the key itself and every key outside the prefix.
    if (name.size() <= prefix.size() || upper(name).compare(0, prefix.size(), prefix) != 0)
      continue;
    // The name keeps the stored key's case; only direct children, with no further backslash, are
    // listed.
    const std::string rest = key.path.substr(prefix.size());
    if (rest.find('\\') == std::string::npos) names.push_back(rest);
  }
  return names;
}

}  // namespace quorlin::platform
