/*
 * Writes a PDF of raster pages to a sink, streaming each object as it is built and recording its
 * byte offset for the cross-reference table at the end. begin must come first: it reserves the
 * catalog, pages and info objects under fixed numbers and writes the header and info. Each addPage
 * writes a page, its drawing, its deflated image and that image's length. finish writes the page
 * list and the catalog, known only at the end, then the xref table and trailer. A false return
 * from any step leaves the output incomplete.
 */
#include "pdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>

#include "quorlin/platform/kernel.h"

namespace quorlin::platform::print {
namespace {

constexpr uint32_t CATALOG_OBJECT = 1;
constexpr uint32_t PAGES_OBJECT = 2;
constexpr uint32_t INFO_OBJECT = 3;
constexpr size_t DEFLATE_CHUNK = 64 * 1024;

// A zlib deflate stream that frees itself.
class Deflater {
 public:
  // ready_ records whether initialisation succeeded, so the destructor ends only a stream that was
  // started.
  Deflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

std::string hexByte(uint32_t value) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  // Only the low eight bits count, so a shifted colour word can be passed whole.
  return {DIGITS[(value >> 4) & 0xF], DIGITS[value & 0xF]};
}

std::string colourSpaceOf(const RasterFormat& format) {
  switch (format.space) {
    case RasterSpace::Gray: return "/DeviceGray";
    case RasterSpace::Rgb: return "/DeviceRGB";
    case RasterSpace::Indexed: break;
  }
  std::string table;
  for (uint32_t rgb : format.palette) table += hexByte(rgb >> 16) + hexByte(rgb >> 8) + hexByte(rgb);
  // The highest index is the palette size minus one. Example: a palette of 0xFF0000 and 0x0000FF
  // gives [/Indexed /DeviceRGB 1 <FF00000000FF>].
  return "[/Indexed /DeviceRGB " + std::to_string(format.palette.empty() ? 0 : format.palette.size() - 1) +
         " <" + table + ">]";
}

// Code points of valid UTF-8, or nothing.
std::optional<std::vector<uint32_t>> decodeUtf8(std::string_view text) {
  static constexpr uint32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
  std::vector<uint32_t> points;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    uint32_t point = lead;
    if ((lead & 0xE0) == 0xC0) extra = 1, point = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) extra = 2, point = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) extra = 3, point = lead & 0x07;
    else if (lead >= 0x80) return std::nullopt;
    // A lead byte whose continuation bytes would run past the end is rejected.
    if (extra > text.size() - i - 1) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    // Overlong forms, values above U+10FFFF and surrogates are refused. Example: C3 A9 gives 0x03
    // << 6 | 0x29 = 0xE9; C0 80 gives 0, below 0x80, and fails.
    if (point < SMALLEST[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    points.push_back(point);
    i += 1 + extra;
  }
  return points;
}

}  // namespace

std::string pdfNumber(double value) {
  char buffer[64];
  // Three decimals in fixed notation, so no exponent form ever appears.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // Trailing zeros and a bare point are trimmed: 12.500 becomes 12.5, 3.000 becomes 3, and -0.000
  // becomes 0.
  return text == "-0" || text.empty() ? "0" : text;
}

std::string pdfTextString(std::string_view text) {
  // Plain means printable ASCII; a byte of 0x80 or above fails the test whether char is signed or
  // not.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (plain) {
    std::string literal = "(";
    for (char c : text) {
      // Parentheses and backslash are the only characters a literal string has to escape.
      if (c == '(' || c == ')' || c == '\\') literal += '\\';
      literal += c;
    }
    return literal + ")";
  }
  std::vector<uint32_t> points;
  // Text that is not valid UTF-8 is kept byte by byte, each byte taken as a code point from 0 to
  // 255.
  if (auto decoded = decodeUtf8(text)) points = std::move(*decoded);
  else
    for (char c : text) points.push_back(static_cast<uint8_t>(c));
  // The FEFF prefix marks the string as big-endian UTF-16.
  std::string hex = "<FEFF";
  auto unit = [&](uint32_t u) { hex += hexByte(u >> 8) + hexByte(u); };
  for (uint32_t point : points) {
    if (point < 0x10000) {
      unit(point);
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives D83D and then DE00.
      unit(0xD800 + ((point - 0x10000) >> 10));
      unit(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
  }
  return hex + ">";
}

uint32_t PdfWriter::newObject() {
  // An object's number is its index here; the 0 stays a placeholder until beginObject stores the
  // real offset.
  offsets_.push_back(0);
  return static_cast<uint32_t>(offsets_.size() - 1);
}

bool PdfWriter::putBytes(const void* data, size_t size) {
  if (!sink_.write(data, size)) return false;
  // offset_ counts every byte sent, which is how beginObject and the xref table know where each
  // object starts.
  offset_ += size;
  return true;
}

bool PdfWriter::put(std::string_view text) { return putBytes(text.data(), text.size()); }

bool PdfWriter::beginObject(uint32_t number) {
  offsets_[number] = offset_;
  return put(std::to_string(number) + " 0 obj\n");
}

bool PdfWriter::begin(std::string_view title) {
  // These numbers appear fixed in the output (Parent 2 0 R, Root 1 0 R, Info 3 0 R), so begin
  // fails unless it gets exactly them.
  for (uint32_t number : {CATALOG_OBJECT, PAGES_OBJECT, INFO_OBJECT})
    if (newObject() != number) return false;
  // The binary comment tells transfer programs the file is not text.
  return put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") && beginObject(INFO_OBJECT) &&
         put("<< /Title " + pdfTextString(title) + " /Producer (Quorlin) >>\nendobj\n");
}

bool PdfWriter::addPage(const PageRaster& raster, const PdfPagePlacement& at) {
  const uint32_t page = newObject();
  const uint32_t contents = newObject();
  const uint32_t image = newObject();
  // The image's compressed size is known only after writing it, so the length is a separate object
  // that the image dictionary refers to.
  const uint32_t imageLength = newObject();
  pages_.push_back(page);
  // The cm matrix scales the image's unit square to imageWidth by imageHeight points and moves it
  // to imageX, imageY.
  const std::string drawing = "q " + pdfNumber(at.imageWidth) + " 0 0 " + pdfNumber(at.imageHeight) + " " +
                              pdfNumber(at.imageX) + " " + pdfNumber(at.imageY) + " cm /Im0 Do Q\n";
  return beginObject(page) &&
         put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdfNumber(at.pageWidth) + " " +
             pdfNumber(at.pageHeight) + "] /Resources << /XObject << /Im0 " + std::to_string(image) +
             " 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n") &&
         beginObject(contents) &&
         put("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "endstream\nendobj\n") &&
         putImage(image, imageLength, raster);
}

bool PdfWriter::putImage(uint32_t number, uint32_t lengthNumber, const PageRaster& raster) {
  const RasterFormat& format = raster.format();
  uint64_t length = 0;
  return beginObject(number) &&
         put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(raster.width()) + " /Height " +
             std::to_string(raster.height()) + " /ColorSpace " + colourSpaceOf(format) +
             " /BitsPerComponent " + std::to_string(format.bitsPerComponent) +
             " /Filter /FlateDecode /Length " + std::to_string(lengthNumber) + " 0 R >>\nstream\n") &&
         putImageData(raster, length) && put("\nendstream\nendobj\n") && beginObject(lengthNumber) &&
         put(std::to_string(length) + "\nendobj\n");
}

bool PdfWriter::putImageData(const PageRaster& raster, uint64_t& length) {
  Deflater deflater;
  if (!deflater.ready()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  z_stream& z = deflater.stream();
  std::vector<uint8_t> row(raster.format().rowBytes(raster.width()));
  std::vector<uint8_t> out(DEFLATE_CHUNK);
  // Drains deflate in 64 KiB chunks; a chunk filled to the end may mean more output is waiting, so
  // it loops until one comes back partly empty.
  auto pump = [&](int flush) {
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int result = deflate(&z, flush);
      // Results other than Z_STREAM_ERROR let the loop go on.
      if (result == Z_STREAM_ERROR) return false;
      const size_t produced = out.size() - z.avail_out;
      if (produced > 0 && !putBytes(out.data(), produced)) return false;
      length += produced;
    } while (z.avail_out == 0);
    return true;
  };
  for (int y = 0; y < raster.height(); ++y) {
    // Rows are packed and compressed one at a time, so the packed image is never held whole in
    // memory.
    raster.packRow(y, row.data());
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    if (!pump(Z_NO_FLUSH)) return false;
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  // Z_FINISH flushes what deflate still holds and ends the stream.
  return pump(Z_FINISH);
}

bool PdfWriter::finish() {
  std::string kids;
  for (uint32_t page : pages_) kids += std::to_string(page) + " 0 R ";
  // The page list is written last, once every page number is known.
  if (!beginObject(PAGES_OBJECT) ||
      !put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n") ||
      !beginObject(CATALOG_OBJECT) || !put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"))
    return false;
  // startxref must point at the xref keyword, so the offset is taken before the table is written.
  const uint64_t xref = offset_;
  // Entry 0 heads the free list with generation 65535, and /Size counts it too.
  std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  for (size_t number = 1; number < offsets_.size(); ++number) {
    char entry[32];
    // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, n, a space and
    // a newline.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[number]));
    table += entry;
  }
  return put(table) &&
         put("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace quorlin::platform::print
