// GDI objects as handle-table entries. Each kind has its own handle kind, so
// a palette handle is never taken for a bitmap or a memory block.
#pragma once

#include <vector>

#include "../kernel/handle_table.h"
#include "quorlin/platform/gdi.h"

namespace quorlin::platform {

class PaletteObject final : public HandleObject {
 public:
  static constexpr HandleKind kKind = HandleKind::Palette;
  explicit PaletteObject(std::vector<PALETTEENTRY> colours) : entries(std::move(colours)) {}
  HandleKind kind() const noexcept override { return kKind; }
  std::vector<PALETTEENTRY> entries;
};

// The handle kinds that DeleteObject accepts.
constexpr HandleKind kGdiObjectKinds[] = {HandleKind::Palette, HandleKind::Bitmap,
                                          HandleKind::Pen, HandleKind::Brush, HandleKind::Font};

}  // namespace quorlin::platform
