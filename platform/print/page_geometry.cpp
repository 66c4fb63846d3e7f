/*
 * Turns a paper size and a resolution into a checked PageGeometry, and supplies the named and
 * system paper sizes it starts from. PaperSize::named holds the one table of known papers, in
 * hundredths of a millimetre. systemPaper looks a name up in it. PageGeometry::make refuses any
 * combination whose printable area would be empty or too big for a bitmap.
 */
#include "page_geometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace quorlin::platform {

std::optional<PaperSize> PaperSize::named(const std::string& name) {
  std::string lower;
  // Matching ignores case: "A4" and "a4" both find A4.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Named {
    const char* name;
    int32_t width;
    int32_t length;
  };
  static constexpr Named PAPERS[] = {
      {"letter", 21590, 27940}, {"legal", 21590, 35560}, {"a3", 29700, 42000},
      {"a4", 21000, 29700},     {"a5", 14800, 21000},
  };
  for (const Named& paper : PAPERS)
    if (lower == paper.name) return PaperSize{paper.width, paper.length, 0, 0, 0, 0};
  return std::nullopt;
}

}  // namespace quorlin::platform

namespace quorlin::platform::print {

std::optional<PageGeometry> PageGeometry::make(const PaperSize& paper, int32_t resolution) {
  if (resolution < PRINT_MIN_RESOLUTION || resolution > PRINT_MAX_RESOLUTION) return std::nullopt;
  const auto within = [](int32_t side) { return side > 0 && side <= PRINT_MAX_PAPER_SIDE; };
  const auto margin = [](int32_t side) { return side >= 0 && side <= PRINT_MAX_PAPER_SIDE; };
  // Sides must be positive and margins non-negative, all at most PRINT_MAX_PAPER_SIDE, which keeps
  // margin sums well inside int32.
  if (!within(paper.width) || !within(paper.length) || !margin(paper.left) || !margin(paper.right) ||
      !margin(paper.top) || !margin(paper.bottom))
    return std::nullopt;
  const PageGeometry geometry(paper, resolution);
  const int64_t width = geometry.printableWidth();
  const int64_t height = geometry.printableHeight();
  // Margins that meet or cross leave no printable area. Example: A4 at 600 dpi with no margins is
  // 4961 by 7016 pixels, and the byte limit is checked at 4 bytes per pixel.
  if (paper.left + paper.right >= paper.width || paper.top + paper.bottom >= paper.length ||
      width < 1 || height < 1 || width > QUORLIN_MAX_BITMAP_DIMENSION ||
      height > QUORLIN_MAX_BITMAP_DIMENSION ||
      static_cast<uint64_t>(width * height * 4) > QUORLIN_MAX_BITMAP_BYTES)
    return std::nullopt;
  return geometry;
}

int32_t PageGeometry::pixels(int32_t hundredthsMm) const {
  // Rounded to the nearest pixel: 21000 hundredths at 600 dpi is 21000 * 600 / 2540 = 4960.63, so
  // 4961.
  return static_cast<int32_t>(std::lround(static_cast<double>(hundredthsMm) * resolution_ / HUNDREDTHS_MM_PER_INCH));
}

PaperSize landscapeOf(const PaperSize& paper) {
  return PaperSize{paper.length, paper.width, paper.top, paper.right, paper.bottom, paper.left};
}

PaperSize systemPaper() {
  std::string name;
  if (const char* setting = std::getenv("PAPERSIZE")) name = setting;
  if (name.empty()) {
    std::ifstream file("/etc/papersize");
    std::string line;
    // Blank lines and # comments are skipped; the first word, ended by a space, tab or carriage
    // return, is taken.
    while (name.empty() && std::getline(file, line)) {
      const size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      const size_t end = line.find_first_of(" \t\r", start);
      name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
  }
  // An unset or empty $PAPERSIZE falls back to the file. A set but unknown name skips the file and
  // gives Letter, as does an unknown word read from the file.
  return PaperSize::named(name).value_or(*PaperSize::named("letter"));
}

}  // namespace quorlin::platform::print
