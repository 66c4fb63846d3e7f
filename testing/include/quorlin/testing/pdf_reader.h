// Reading the PDF files that printing writes, through poppler's tools (the
// peer that checks them): the document's facts from pdfinfo, its images as
// pdfimages lists and extracts them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorlin::testing {

// A command's standard output; std::runtime_error when it fails.
std::string commandOutput(const std::string& command);

// pdfinfo's "Key: value" lines.
std::map<std::string, std::string> pdfInfo(const std::string& pdf);
// The page size of page 1 in points, from pdfinfo.
struct PageSizePoints {
  double width = 0;
  double height = 0;
};
PageSizePoints pdfPageSize(const std::string& pdf);

// One row of `pdfimages -list`.
struct PdfImageEntry {
  int page = 0;
  int width = 0;
  int height = 0;
  std::string colour;  // gray, rgb, index...
  int components = 0;
  int bitsPerComponent = 0;
  std::string encoding;  // image, jpeg...
};
std::vector<PdfImageEntry> pdfImageList(const std::string& pdf);

// An image extracted by pdfimages as 0x00RRGGBB pixels, rows top-down.
struct ExtractedImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};
// Every image of the document, in order, extracted into `workDir`: the
// stored samples, so a one-bit image comes back black and white whatever its
// palette.
std::vector<ExtractedImage> pdfImages(const std::string& pdf, const std::string& workDir);
// Page 1 as pdftoppm renders it at `dpi`, made in `workDir`.
ExtractedImage pdfPageRendered(const std::string& pdf, int dpi, const std::string& workDir);

}  // namespace quorlin::testing
