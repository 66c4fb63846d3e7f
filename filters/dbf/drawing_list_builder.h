// Builds a drawing list in a movable memory block that grows in steps of
// 8192 zero-filled words. A word that cannot be stored (memory ran out) sets
// the error state; the list is then given up as a whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorlin/filters/drawing_list.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::dbf {

constexpr uint32_t DRAWING_LIST_STEP_WORDS = 8192;
// The list grows once no more than this many words are free before a word
// is added; before a colour value, the margin is larger.
constexpr uint32_t DRAWING_LIST_MARGIN_WORDS = 4;
constexpr uint32_t DRAWING_LIST_COLOR_MARGIN_WORDS = 8;
// Texts longer than this are cut; field values and names are far shorter.
constexpr size_t DRAWING_LIST_MAX_TEXT_BYTES = 4096;

class DrawingListBuilder {
 public:
  // Allocates the first step of the list; check ok() afterwards.
  DrawingListBuilder();

  bool ok() const { return !failed_; }
  uint32_t wordCount() const { return used_; }

  void header(int32_t pageWidth, int32_t pageHeight);
  void color(uint32_t rgb);
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void fill(int32_t x, int32_t y, int32_t width, int32_t height);
  void font(const LOGFONTA& font);
  void text(int32_t x, int32_t y, std::string_view text);
  void end();

  // Hands the finished list over, unlocked; an empty owner after a failure.
  UniqueGlobal finish();

 private:
  void add(uint32_t word, uint32_t margin = DRAWING_LIST_MARGIN_WORDS);
  void add(int32_t word) { add(static_cast<uint32_t>(word)); }
  bool grow();

  UniqueGlobal block_;
  GlobalLockGuard lock_;
  uint32_t used_ = 0;
  uint32_t capacity_ = 0;
  bool failed_ = false;
};

}  // namespace quorlin::dbf
