/*
 * Paints a drawing list, a run of 32-bit words in a global block, through a GDI device context
 * laid over the canvas's own pixels. DrawingListPainter reads each command code and asks
 * drawingCommandOperands how many words follow. It then sets colours and a font, fills, and draws
 * lines and texts, turning page units into device pixels by the placement. The colour and font
 * carry from one command to the next until CMD_END.
 */
#include "drawing_list_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "quorlin/filters/drawing_list.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/surface_dc.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::engine::render {
namespace {

void deleteDc(HANDLE dc) { DeleteDC(dc); }
void deleteObject(HANDLE object) { DeleteObject(object); }
using UniqueDc = UniqueHandle<deleteDc>;
using UniqueGdiObject = UniqueHandle<deleteObject>;

// Walks a drawing list and draws each command through a DC over the canvas.
class DrawingListPainter {
 public:
  DrawingListPainter(std::span<const uint32_t> words, const Placement& at, HDC dc)
      : words_(words), at_(at), dc_(dc) {
    // Texts leave the canvas behind their glyphs untouched, and the y they are given is the
    // baseline.
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_BASELINE);
  }

  Status paint() {
    while (next_ < words_.size()) {
      const uint32_t code = words_[next_++];
      if (code == CMD_END) return ok();
      auto operands = drawingCommandOperands(code);
      // An unknown code, or one whose operands run past the list, ends painting as damaged.
      if (!operands || !has(*operands)) return fail(ErrorKind::Malformed, "the drawing list is damaged");
      const size_t first = next_;
      // The cursor moves past the operands before drawing, so that a text can move it further over
      // its own character words.
      next_ += *operands;
      if (auto status = draw(code, first); !status) return status;
    }
    return fail(ErrorKind::CutShort, "the drawing list has no end");
  }

 private:
  // Written as a subtraction so a huge count cannot wrap. next_ never passes the list's end here,
  // because every advance is checked first.
  bool has(size_t count) const { return count <= words_.size() - next_; }
  int32_t word(size_t i) const { return static_cast<int32_t>(words_[i]); }
  // Converts page units to device pixels with rounding: with origin 100 and scale 0.5, x = 300
  // lands on 100.
  int deviceX(double x) const { return static_cast<int>(std::lround((x - at_.originX) * at_.scaleX)); }
  int deviceY(double y) const { return static_cast<int>(std::lround((y - at_.originY) * at_.scaleY)); }

  Status draw(uint32_t code, size_t first) {
    switch (code) {
      case CMD_COLOR: {
        const uint32_t rgb = words_[first];
        // The list stores colours as 0x00RRGGBB, while GDI wants a COLORREF.
        colour_ = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
        return ok();
      }
      case CMD_FILL: fill(word(first), word(first + 1), word(first + 2), word(first + 3)); return ok();
      case CMD_LINE: line(word(first), word(first + 1), word(first + 2), word(first + 3)); return ok();
      case CMD_FONT: return selectFont(first);
      case CMD_TEXT: return text(first);
      default: return ok();  // the header carries nothing to draw
    }
  }

  void fill(int32_t x, int32_t y, int32_t w, int32_t h) {
    RECT r{deviceX(x), deviceY(y), deviceX(static_cast<double>(x) + w), deviceY(static_cast<double>(y) + h)};
    // A negative width or height gives a reversed rectangle, which is put in order before
    // FillRect.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    UniqueGdiObject brush(CreateSolidBrush(colour_));
    FillRect(dc_, &r, brush.get());
  }

  // One device pixel wide at every scale, both end points drawn.
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    UniqueGdiObject pen(CreatePen(PS_SOLID, 1, colour_));
    const HGDIOBJ previous = SelectObject(dc_, pen.get());
    MoveToEx(dc_, deviceX(x1), deviceY(y1), nullptr);
    LineTo(dc_, deviceX(x2), deviceY(y2));
    SetPixel(dc_, deviceX(x2), deviceY(y2), colour_);
    // The previous pen goes back into the context before this one is deleted on scope exit.
    SelectObject(dc_, previous);
  }

  Status selectFont(size_t first) {
    LOGFONTA font;
    std::memcpy(&font, &words_[first], sizeof font);
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    // The height is scaled but kept at least 1 in magnitude and keeps its sign, since GDI reads a
    // negative height as a character height: -12 at scale 0.05 gives -1. A zero width stays zero.
    const double height = font.lfHeight * at_.scaleY;
    font.lfHeight = static_cast<LONG>(std::max(1L, std::lround(std::fabs(height)))) * (font.lfHeight < 0 ? -1 : 1);
    font.lfWidth = static_cast<LONG>(std::lround(font.lfWidth * at_.scaleX));
    UniqueGdiObject created(CreateFontIndirectA(&font));
    if (!created) return fail(ErrorKind::OutOfMemory, "the font cannot be made");
    SelectObject(dc_, created.get());
    font_ = std::move(created);  // the previous font is no longer selected, so it may go
    return ok();
  }

  Status text(size_t first) {
    // A text's operands are x, y and a count n of following words packed with characters. The
    // string ends at its first zero byte or after n * 4 bytes.
    const uint32_t n = words_[first + 2];
    if (!has(n)) return fail(ErrorKind::CutShort, "a text runs past the drawing list");
    const auto* bytes = reinterpret_cast<const char*>(&words_[first + 3]);
    const size_t length = strnlen(bytes, size_t{n} * 4);
    next_ += n;
    // Nothing is drawn until a CMD_FONT has been seen.
    if (length == 0 || !font_) return ok();
    SetTextColor(dc_, colour_);
    TextOutA(dc_, deviceX(word(first)), deviceY(word(first + 1)), bytes, static_cast<int>(length));
    return ok();
  }

  std::span<const uint32_t> words_;
  size_t next_ = 0;  // the next word to read
  Placement at_;
  HDC dc_;
  COLORREF colour_ = 0;
  UniqueGdiObject font_;
};

}  // namespace

Status drawDrawingList(HGLOBAL list, const Placement& at, Canvas& canvas) {
  GlobalLockGuard lock(list);
  if (!lock) return fail(ErrorKind::Malformed, "the page picture is not a live block");
  const std::span<const uint32_t> words(reinterpret_cast<const uint32_t*>(lock.data()),
                                        lock.size() / 4);
  UniqueDc dc(platform::createSurfaceDC(canvas.pixels, canvas.width, canvas.height,
                                        static_cast<ptrdiff_t>(canvas.stride) * 4));
  if (!dc) return fail(ErrorKind::OutOfMemory, "no device context for the canvas");
  DrawingListPainter painter(words, at, dc.get());
  auto status = painter.paint();
  // The stock font goes back into the context before the painter, and the font it owns, are
  // destroyed.
  SelectObject(dc.get(), GetStockObject(SYSTEM_FONT));
  return status;
}

}  // namespace quorlin::engine::render
