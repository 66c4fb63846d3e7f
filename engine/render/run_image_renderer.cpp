#include "run_image_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorlin/filters/run_image.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::engine::render {
namespace {

// Random access to a run image's line records, checked once up front.
class LineIndex {
 public:
  static Expected<LineIndex> build(HGLOBAL image, int32_t pageHeight) {
    GlobalLockGuard headerLock(image);
    if (!headerLock || headerLock.size() < sizeof(RunImageHeader))
      return fail(ErrorKind::Malformed, "the page picture is not a run image");
    const auto* header = reinterpret_cast<const RunImageHeader*>(headerLock.data());
    if (header->signature != RUN_IMAGE_SIGNATURE || header->blockCount < 1 ||
        static_cast<size_t>(header->blockCount) > RUN_IMAGE_MAX_BLOCKS)
      return fail(ErrorKind::Malformed, "the run image header is damaged");
    LineIndex index;
    const auto wanted = static_cast<size_t>(std::max(pageHeight, 0));
    for (int32_t b = 0; b < header->blockCount && index.lines_.size() < wanted; ++b) {
      const RunBlockEntry& entry = header->blocks[b];
      GlobalLockGuard block(entry.handle);
      if (!block || entry.wordCount < 0 ||
          static_cast<size_t>(entry.wordCount) * 2 > block.size())
        return fail(ErrorKind::Malformed, "a run block is missing or too short");
      const auto* words = reinterpret_cast<const uint16_t*>(block.data());
      const auto count = static_cast<uint32_t>(entry.wordCount);
      for (uint32_t at = 0; at < count && index.lines_.size() < wanted;) {
        const uint32_t pairs = words[at];
        if (at + 1 + 2ull * pairs > count) return fail(ErrorKind::Malformed, "a line record overruns its block");
        index.lines_.push_back(words + at);
        at += 1 + 2 * pairs;
      }
      index.locks_.push_back(std::move(block));
    }
    return index;
  }

  int32_t lineCount() const { return static_cast<int32_t>(lines_.size()); }

  // Calls visit(start, end) for each black run of line y, clipped to [0, width).
  template <class Visit>
  void forEachRun(int32_t y, int32_t width, Visit&& visit) const {
    const uint16_t* record = lines_[static_cast<size_t>(y)];
    const uint32_t pairs = record[0];
    for (uint32_t k = 0; k < pairs; ++k) {
      const int32_t end = std::min<int32_t>(static_cast<int16_t>(record[1 + 2 * k]), width);
      const int32_t start = std::max<int32_t>(static_cast<int16_t>(record[2 + 2 * k]), 0);
      if (start < end) visit(start, end);
    }
  }

 private:
  std::vector<GlobalLockGuard> locks_;
  std::vector<const uint16_t*> lines_;
};

struct RowSpan {
  int32_t first;
  int32_t last;  // exclusive
};

class RunImageRenderer {
 public:
  RunImageRenderer(const LineIndex& lines, int32_t pageWidth, int32_t pageHeight,
                   const Placement& at, const RunImageStyle& style, Canvas& canvas)
      : lines_(lines),
        pageWidth_(pageWidth),
        lineLimit_(std::min(pageHeight, lines.lineCount())),
        at_(at),
        style_(style),
        canvas_(canvas),
        coverage_(static_cast<size_t>(canvas.width)) {
    if (style_.mode != RasterMode::Normal && at_.scaleX < 1.0) mapColumns();
  }

  void drawRow(int32_t oy) {
    std::fill(coverage_.begin(), coverage_.end(), 0.0f);
    const RowSpan span = sourceLines(oy);
    if (counting()) {
      std::fill(counts_.begin(), counts_.end(), 0u);
      for (int32_t y = span.first; y < span.last; ++y)
        lines_.forEachRun(y, pageWidth_, [&](int32_t start, int32_t end) { addCount(start, end); });
      countsToCoverage();
    } else {
      for (int32_t y = span.first; y < span.last; ++y) addLine(y);
    }
    writeRow(oy, span.last - span.first);
  }

 private:
  // The page lines whose centres fall in canvas row oy; when the page is
  // enlarged and none does, the line nearest the row's centre.
  RowSpan sourceLines(int32_t oy) const {
    const double s = at_.scaleY;
    int32_t first = static_cast<int32_t>(std::ceil(at_.originY + oy / s - 0.5));
    int32_t last = static_cast<int32_t>(std::ceil(at_.originY + (oy + 1) / s - 0.5));
    if (style_.mode == RasterMode::Normal || last <= first) {
      first = static_cast<int32_t>(std::floor(at_.originY + (oy + 0.5) / s));
      last = first + 1;
    }
    return {std::clamp(first, 0, lineLimit_), std::clamp(last, 0, lineLimit_)};
  }

  void addLine(int32_t y) {
    lines_.forEachRun(y, pageWidth_, [&](int32_t start, int32_t end) {
      if (style_.mode == RasterMode::Normal) markSampled(start, end);
      else addCoverage(start, end);
    });
  }

  // Nearest sampling: columns whose centre lies inside the run.
  void markSampled(int32_t start, int32_t end) {
    const double s = at_.scaleX;
    const auto first = static_cast<int64_t>(std::ceil((start - at_.originX) * s - 0.5));
    const auto last = static_cast<int64_t>(std::ceil((end - at_.originX) * s - 0.5));
    for (int64_t ox = std::max<int64_t>(first, 0); ox < std::min<int64_t>(last, canvas_.width); ++ox)
      coverage_[static_cast<size_t>(ox)] = 1.0f;
  }

  // Reduced pages are shaded by counting: each page pixel belongs to the
  // column its centre falls in, so a run adds whole pixels to at most two
  // partial columns and the full ones between, through lookup tables.
  bool counting() const { return !columnOf_.empty(); }

  void mapColumns() {
    const int32_t width = canvas_.width;
    columnOf_.resize(static_cast<size_t>(pageWidth_) + 1);
    for (int32_t x = 0; x <= pageWidth_; ++x) {
      const double column = std::floor((x + 0.5 - at_.originX) * at_.scaleX);
      columnOf_[static_cast<size_t>(x)] =
          static_cast<int32_t>(std::clamp(column, -1.0, static_cast<double>(width)));
    }
    // Column numbers never fall as x grows, so one pass finds each column's first pixel.
    firstPixel_.assign(static_cast<size_t>(width) + 2, pageWidth_);
    int32_t filled = 0;  // columns below this have their first pixel
    for (int32_t x = 0; x < pageWidth_; ++x) {
      const int32_t column = std::min(columnOf_[static_cast<size_t>(x)], width + 1);
      for (; filled <= column; ++filled) firstPixel_[static_cast<size_t>(filled)] = x;
    }
    counts_.assign(static_cast<size_t>(width), 0u);
  }

  int32_t pixelsIn(int32_t column) const {
    return firstPixel_[static_cast<size_t>(column) + 1] - firstPixel_[static_cast<size_t>(column)];
  }

  void addCount(int32_t start, int32_t end) {
    const int32_t width = canvas_.width;
    const int32_t first = columnOf_[static_cast<size_t>(start)];
    const int32_t last = columnOf_[static_cast<size_t>(end - 1)];
    auto add = [&](int32_t column, int32_t pixels) {
      if (column >= 0 && column < width) counts_[static_cast<size_t>(column)] += static_cast<uint32_t>(pixels);
    };
    if (first == last) {
      add(first, end - start);
      return;
    }
    add(first, firstPixel_[static_cast<size_t>(std::max(first, -1) + 1)] - start);
    for (int32_t c = std::max(first + 1, 0); c < std::min(last, width); ++c) add(c, pixelsIn(c));
    if (last < width) add(last, end - firstPixel_[static_cast<size_t>(last)]);
  }

  // Counts as the share of each column's pixels, per line: 1.0 is a full column.
  void countsToCoverage() {
    for (int32_t c = 0; c < canvas_.width; ++c) {
      const int32_t pixels = pixelsIn(c);
      if (pixels > 0) coverage_[static_cast<size_t>(c)] = static_cast<float>(counts_[static_cast<size_t>(c)]) / pixels;
    }
  }

  // The length of the run under each column it touches, in page units.
  void addCoverage(int32_t start, int32_t end) {
    const double s = at_.scaleX;
    const double a = (start - at_.originX) * s;
    const double b = (end - at_.originX) * s;
    const auto first = std::max<int64_t>(static_cast<int64_t>(std::floor(a)), 0);
    const auto last = std::min<int64_t>(static_cast<int64_t>(std::ceil(b)), canvas_.width);
    for (int64_t ox = first; ox < last; ++ox) {
      const double overlap = std::min(b, static_cast<double>(ox + 1)) - std::max(a, static_cast<double>(ox));
      if (overlap > 0) coverage_[static_cast<size_t>(ox)] += static_cast<float>(overlap);
    }
  }

  void writeRow(int32_t oy, int32_t lineCount) {
    uint32_t* out = canvas_.row(oy);
    // Coverage is in canvas columns per line; a full box holds lineCount of them.
    const float full = static_cast<float>(std::max(lineCount, 1));
    for (int32_t ox = 0; ox < canvas_.width; ++ox) {
      const float c = coverage_[static_cast<size_t>(ox)];
      if (style_.mode == RasterMode::ScaleToGray) {
        const auto amount = static_cast<uint32_t>(std::lround(std::min(c / full, 1.0f) * 256));
        out[ox] = amount == 0 ? style_.background
                              : mixPixels(style_.foreground, style_.background, amount);
      } else {
        out[ox] = c > 0 ? style_.foreground : style_.background;
      }
    }
  }

  const LineIndex& lines_;
  int32_t pageWidth_;
  int32_t lineLimit_;
  Placement at_;
  RunImageStyle style_;
  Canvas& canvas_;
  std::vector<float> coverage_;
  std::vector<int32_t> columnOf_;    // column of each page pixel's centre, -1 or width outside
  std::vector<int32_t> firstPixel_;  // the first page pixel of each column, and one past
  std::vector<uint32_t> counts_;     // black pixels per column in the current row
};

}  // namespace

Status drawRunImage(HGLOBAL image, int32_t pageWidth, int32_t pageHeight, const Placement& at,
                    const RunImageStyle& style, Canvas& canvas, const RenderProgress& progress) {
  if (!(at.scaleX > 0) || !(at.scaleY > 0) || !std::isfinite(at.scaleX) ||
      !std::isfinite(at.scaleY))
    return fail(ErrorKind::Malformed, "the scale is not positive");
  auto lines = LineIndex::build(image, pageHeight);
  if (!lines) return lines.error();
  RunImageRenderer renderer(*lines, pageWidth, pageHeight, at, style, canvas);
  constexpr int32_t ROWS_PER_PROGRESS = 64;
  for (int32_t oy = 0; oy < canvas.height; ++oy) {
    renderer.drawRow(oy);
    if (progress && oy % ROWS_PER_PROGRESS == ROWS_PER_PROGRESS - 1 &&
        !progress(static_cast<int32_t>(100LL * (oy + 1) / canvas.height)))
      return fail(ErrorKind::Stopped, "stopped");
  }
  return ok();
}

}  // namespace quorlin::engine::render
