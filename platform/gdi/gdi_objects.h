// GDI objects as handle-table entries. Each kind has its own handle kind, so
// a palette handle is never taken for a bitmap or a memory block.
//
// Stock objects live outside the table: their handles have bit 31 set (the
// table never hands such a value out), they are made once, never change and
// are never freed.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "../kernel/handle_table.h"
#include "quorlin/platform/gdi.h"

namespace quorlin::platform {

class GdiObject : public HandleObject {
 public:
  // Device contexts (current and saved states) holding this object. An
  // object in use is not deleted. Stock objects are never counted.
  std::atomic<int> selections{0};
  bool stock = false;
};

class PaletteObject final : public GdiObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Palette;
  explicit PaletteObject(std::vector<PALETTEENTRY> colours) : entries(std::move(colours)) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  std::vector<PALETTEENTRY> entries;
};

class PenObject final : public GdiObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Pen;
  PenObject(int penStyle, int penWidth, COLORREF penColour)
      : style(penStyle), width(penWidth), colour(penColour) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  int style;
  int width;  // at least 1
  COLORREF colour;
};

class BrushObject final : public GdiObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Brush;
  BrushObject(UINT brushStyle, COLORREF brushColour) : style(brushStyle), colour(brushColour) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  bool isNull() const { return style == BS_NULL; }
  UINT style;
  COLORREF colour;
};

class FontObject final : public GdiObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Font;
  explicit FontObject(const LOGFONTA& font) : logFont(font) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  LOGFONTA logFont;
};

// The handle kinds that DeleteObject accepts.
constexpr HandleKind GDI_OBJECT_KINDS[] = {HandleKind::Palette, HandleKind::Bitmap,
                                          HandleKind::Pen, HandleKind::Brush, HandleKind::Font};

constexpr uint32_t STOCK_HANDLE_FLAG = 0x80000000u;
// The 1 x 1 monochrome bitmap a memory DC starts with; not a GetStockObject index.
constexpr int DEFAULT_BITMAP_STOCK_INDEX = 0x40;

inline bool isStockHandle(uint32_t handle) { return (handle & 0xFFFFFF00u) == STOCK_HANDLE_FLAG; }

// The stock object of `handle` if it is one of kind `kind`, else null.
std::shared_ptr<GdiObject> findStockObject(uint32_t handle, HandleKind kind);
HGDIOBJ stockHandle(int index);

// A live object of type T (stock or from the table), else null.
template <class T>
std::shared_ptr<T> findGdiObject(uint32_t handle) {
  if (isStockHandle(handle))
    return std::static_pointer_cast<T>(findStockObject(handle, T::HANDLE_KIND));
  return HandleTable::instance().find<T>(handle);
}

// Registers a new object; 0 (with the last error set) when the table is full.
HGDIOBJ addGdiObject(std::shared_ptr<GdiObject> object);

// A reference from a device context to an object it has selected: counts as
// a selection for as long as it lives, so DeleteObject refuses the object.
template <class T>
class Selected {
 public:
  Selected() = default;
  Selected(HGDIOBJ handle, std::shared_ptr<T> object) : handle_(handle), object_(std::move(object)) {
    retain();
  }
  Selected(const Selected& other) : handle_(other.handle_), object_(other.object_) { retain(); }
  Selected& operator=(const Selected& other) {
    if (this != &other) {
      release();
      handle_ = other.handle_;
      object_ = other.object_;
      retain();
    }
    return *this;
  }
  ~Selected() { release(); }

  HGDIOBJ handle() const { return handle_; }
  T* get() const { return object_.get(); }
  T* operator->() const { return object_.get(); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void retain() {
    if (object_ && !object_->stock) ++object_->selections;
  }
  void release() {
    if (object_ && !object_->stock) --object_->selections;
  }
  HGDIOBJ handle_ = 0;
  std::shared_ptr<T> object_;
};

}  // namespace quorlin::platform
