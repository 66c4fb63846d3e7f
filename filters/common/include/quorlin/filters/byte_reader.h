// Bounds-checked little-endian reads of file bytes. File fields are read
// through this, never by casting a buffer to a struct.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quorlin {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  std::span<const uint8_t> bytes() const { return bytes_; }

  bool has(size_t offset, size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  std::optional<uint8_t> u8(size_t offset) const {
    if (!has(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<uint16_t> u16(size_t offset) const {
    if (!has(offset, 2)) return std::nullopt;
    return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  std::optional<uint32_t> u32(size_t offset) const {
    if (!has(offset, 4)) return std::nullopt;
    return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes_[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes_[offset + 3]) << 24;
  }
  std::optional<int16_t> i16(size_t offset) const {
    auto v = u16(offset);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<int32_t> i32(size_t offset) const {
    auto v = u32(offset);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
  }
  // The `length` bytes at `offset`, or nothing when they don't all exist.
  std::optional<std::span<const uint8_t>> span(size_t offset, size_t length) const {
    if (!has(offset, length)) return std::nullopt;
    return bytes_.subspan(offset, length);
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Little-endian writes into a buffer the caller has sized.
inline void putU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace quorlin
