// A printer's page in the terms its device context and the PDF need: the
// paper and margins in hundredths of a millimetre, the resolution, and from
// them the page in device pixels and in PDF points.
#pragma once

#include <cstdint>
#include <optional>

#include "quorlin/platform/print.h"

namespace quorlin::platform::print {

constexpr int32_t PRINT_DEFAULT_RESOLUTION = 600;
constexpr int32_t PRINT_MIN_RESOLUTION = 72;
constexpr int32_t PRINT_MAX_RESOLUTION = 1200;
constexpr int32_t HUNDREDTHS_MM_PER_INCH = 2540;
constexpr double POINTS_PER_INCH = 72.0;
// No side of a paper is longer than this (5 metres).
constexpr int32_t PRINT_MAX_PAPER_SIDE = 500'000;

class PageGeometry {
 public:
  // Nothing when the resolution is out of its limits, the paper has no
  // printable area, or the printable area in pixels would not fit a bitmap.
  static std::optional<PageGeometry> make(const PaperSize& paper, int32_t resolution);

  const PaperSize& paper() const { return paper_; }
  int32_t resolution() const { return resolution_; }
  // Device pixels: the printable area, the whole paper, the margins.
  int32_t printableWidth() const { return pixels(paper_.width - paper_.left - paper_.right); }
  int32_t printableHeight() const { return pixels(paper_.length - paper_.top - paper_.bottom); }
  int32_t physicalWidth() const { return pixels(paper_.width); }
  int32_t physicalHeight() const { return pixels(paper_.length); }
  int32_t offsetX() const { return pixels(paper_.left); }
  int32_t offsetY() const { return pixels(paper_.top); }
  // PDF points (1/72 inch).
  double points(int32_t hundredthsMm) const { return hundredthsMm * POINTS_PER_INCH / HUNDREDTHS_MM_PER_INCH; }
  double pointsOfPixels(int32_t pixels) const { return pixels * POINTS_PER_INCH / resolution_; }

 private:
  PageGeometry(const PaperSize& paper, int32_t resolution) : paper_(paper), resolution_(resolution) {}
  int32_t pixels(int32_t hundredthsMm) const;

  PaperSize paper_;
  int32_t resolution_;
};

// The paper turned a quarter: width and length swap, and so do the margins.
PaperSize landscapeOf(const PaperSize& paper);

// The system's paper: $PAPERSIZE, else the first word of /etc/papersize,
// else Letter.
PaperSize systemPaper();

}  // namespace quorlin::platform::print
