// The palette object of a colour page, made from the DIB's colour table.
#pragma once

#include <cstdint>
#include <span>

#include "quorlin/platform/gdi.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::bmp {

namespace detail {
inline void deleteGdiObject(HGDIOBJ object) { DeleteObject(object); }
}  // namespace detail
using UniquePalette = UniqueHandle<detail::deleteGdiObject>;

// A palette of DibColorCount entries taken from the colour table (3-byte
// entries after a core header, 4-byte after any other); for a 24-bit picture
// without a table, a fixed 256-entry colour cube; otherwise none (0). Also 0
// when the table would reach past the end of `dib`.
UniquePalette MakeDibPalette(std::span<const uint8_t> dib);

// The same, for a DIB held in a movable memory block (locked for the call).
HPALETTE MakeDibPalette(HGLOBAL dib);

}  // namespace quorlin::bmp
