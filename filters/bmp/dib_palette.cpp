/*
 * Builds the GDI palette for a colour page. MakeDibPalette reads the header and either copies the
 * DIB's colour table or, for a 24-bit picture without one, builds a fixed colour cube. Both go
 * through LogicalPalette, which keeps the LOGPALETTE header and its entries in one vector of
 * PALETTEENTRY. The HGLOBAL overload locks the block for the call and hands the palette handle to
 * the caller.
 */
#include "quorlin/bmp/dib_palette.h"

#include <cstddef>
#include <vector>

#include "quorlin/bmp/dib_header.h"

namespace quorlin::bmp {
namespace {

constexpr WORD LOGICAL_PALETTE_VERSION = 0x300;

// LOGPALETTE is a header followed by its entries; build it in 4-byte units.
class LogicalPalette {
 public:
  // One extra element holds palVersion and palNumEntries, which take the same 4 bytes as one
  // entry, as the static_assert below checks.
  explicit LogicalPalette(uint16_t entries) : storage_(1 + size_t{entries}) {
    header()->palVersion = LOGICAL_PALETTE_VERSION;
    header()->palNumEntries = entries;
  }
  PALETTEENTRY& entry(size_t i) { return storage_[1 + i]; }
  UniquePalette create() const { return UniquePalette(CreatePalette(header())); }

 private:
  LOGPALETTE* header() { return reinterpret_cast<LOGPALETTE*>(storage_.data()); }
  const LOGPALETTE* header() const { return reinterpret_cast<const LOGPALETTE*>(storage_.data()); }
  std::vector<PALETTEENTRY> storage_;  // entry 0 holds the version and the count
};
static_assert(offsetof(LOGPALETTE, palPalEntry) == sizeof(PALETTEENTRY));

UniquePalette paletteFromTable(std::span<const uint8_t> dib, const DibHeader& header, uint16_t count) {
  const size_t entryBytes = header.isCore() ? 3 : 4;
  const size_t offset = DibColorTableOffset(header);
  // The check is written with subtraction so it cannot overflow. A table reaching past the block
  // gives no palette rather than a partial one.
  if (offset > dib.size() || size_t{count} * entryBytes > dib.size() - offset) return {};
  LogicalPalette palette(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* bgr = dib.data() + offset + i * entryBytes;
    // DIB colour tables store blue, green, red, while PALETTEENTRY takes red, green, blue, then
    // flags.
    palette.entry(i) = PALETTEENTRY{bgr[2], bgr[1], bgr[0], 0};
  }
  return palette.create();
}

// 8 levels of red and green, 4 of blue.
UniquePalette colorCubePalette() {
  LogicalPalette palette(256);
  for (unsigned i = 0; i < 256; ++i) {
    // For example, i = 77 gives red (77 % 8) * 32 = 160, green (9 % 8) * 32 = 32 and blue 1 * 64 =
    // 64.
    palette.entry(i) = PALETTEENTRY{static_cast<BYTE>((i % 8) * 32), static_cast<BYTE>((i / 8 % 8) * 32),
                                    static_cast<BYTE>((i / 64) * 64), 0};
  }
  return palette.create();
}

}  // namespace

UniquePalette MakeDibPalette(std::span<const uint8_t> dib) {
  const auto header = readDibHeader(dib);
  if (!header) return {};
  const uint16_t count = DibColorCount(*header);
  if (count > 0) return paletteFromTable(dib, *header, count);
  if (header->bitCount == 24) return colorCubePalette();
  return {};
}

HPALETTE MakeDibPalette(HGLOBAL dib) {
  GlobalLockGuard lock(dib);
  if (!lock) return 0;
  // release() passes ownership of the palette to the caller; the lock is dropped on return.
  return MakeDibPalette(std::span<const uint8_t>(lock.bytes())).release();
}

}  // namespace quorlin::bmp
