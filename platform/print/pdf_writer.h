// A small PDF writer for printed pages: each page is one image placed on
// the paper, its rows Flate-compressed as they are packed. The document is
// written front to back into a sink, so a page goes out as soon as it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page_raster.h"

namespace quorlin::platform::print {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False (last error set) when the bytes could not be written.
  virtual bool write(const void* data, size_t size) = 0;
};

// A page in PDF points, and where its image lies, from the paper's bottom left.
struct PdfPagePlacement {
  double pageWidth = 0;
  double pageHeight = 0;
  double imageX = 0;
  double imageY = 0;
  double imageWidth = 0;
  double imageHeight = 0;
};

class PdfWriter {
 public:
  explicit PdfWriter(ByteSink& sink) : sink_(sink) {}
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The header and the document's title.
  bool begin(std::string_view title);
  bool addPage(const PageRaster& raster, const PdfPagePlacement& placement);
  // The page tree, the catalogue, the cross-reference table and the trailer.
  bool finish();
  int pageCount() const { return static_cast<int>(pages_.size()); }

 private:
  uint32_t newObject();
  bool beginObject(uint32_t number);
  bool put(std::string_view text);
  bool putBytes(const void* data, size_t size);
  bool putImage(uint32_t number, uint32_t lengthNumber, const PageRaster& raster);
  bool putImageData(const PageRaster& raster, uint64_t& length);

  ByteSink& sink_;
  uint64_t offset_ = 0;
  std::vector<uint64_t> offsets_{0};  // by object number; object 0 is the free list's head
  std::vector<uint32_t> pages_;
};

// A number as PDF writes it, whatever the process's locale: at most three
// decimals, no trailing zeros.
std::string pdfNumber(double value);
// A PDF text string: a literal for printable ASCII, else UTF-16BE in hex
// (from UTF-8 when the text is valid UTF-8, else from Windows-1252's Latin-1 part).
std::string pdfTextString(std::string_view text);

}  // namespace quorlin::platform::print
