/*
 * Helpers the BMP tests share. Plugin loads the filter module and binds its entry points by
 * ordinal. fileRequest and memoryRequest build records for the two source kinds, and releasePage
 * frees what GetFile handed back. makeBmp builds test files from a BmpRecipe. decodeDib, readPng
 * and decodeWithPeer each turn a DIB, a PNG or a whole BMP file into an RgbImage of 0xRRGGBB
 * values, so pictures from different decoders can be compared pixel by pixel. drawRunImage expands
 * a bilevel run image into rows of booleans.
 */
#include "bmp_test_support.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::bmp::testing {

// If LoadLibraryA fails, the constructor returns without binding any entry point. Entry points are
// bound by ordinal, not by exported name.
Plugin::Plugin() : module(LoadLibraryA((quorlin::testing::moduleDir() + "/CVF32BMP.so").c_str())) {
  if (!module) return;
  auto bind = [&](WORD ordinal) { return GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal)); };
  init = reinterpret_cast<InitFilterProc>(bind(1));
  info = reinterpret_cast<GetFileInfoProc>(bind(2));
  file = reinterpret_cast<GetFileProc>(bind(3));
  query = reinterpret_cast<QueryCompressionProc>(bind(11));
  save = reinterpret_cast<SaveDataProc>(bind(12));
}

// Only the first PageEntry in the table is released. Its image is freed while the table is locked,
// by run-image freeing or by GlobalFree depending on `runImage`, and so is its palette if it has
// one. Then the table itself is freed. Zeroing the handle and count makes a second call a no-op.
void releasePage(FileRequest& request, bool runImage) {
  if (request.pageTable == 0) return;
  {
    GlobalLockGuard lock(request.pageTable);
    const auto* entry = reinterpret_cast<const PageEntry*>(lock.data());
    if (runImage) freeRunImage(entry->image);
    else GlobalFree(entry->image);
    if (entry->palette) DeleteObject(entry->palette);
  }
  GlobalFree(request.pageTable);
  request.pageTable = 0;
  request.pageCount = 0;
}

FileRequest fileRequest(const std::string& path) {
  FileRequest request{};
  // Every field except the name stays zeroed, so the source flags mark this as a file source.
  copyText(request.fileName, path.c_str());
  return request;
}

UniqueGlobal blockWith(std::span<const uint8_t> bytes) {
  // The copy is skipped for an empty span, so a zero-byte block is still valid.
  UniqueGlobal block = allocateGlobal(bytes.size(), false);
  GlobalLockGuard lock(block.get());
  if (!bytes.empty()) std::memcpy(lock.data(), bytes.data(), bytes.size());
  return block;
}

std::vector<uint8_t> blockBytes(HGLOBAL block) {
  GlobalLockGuard lock(block);
  return std::vector<uint8_t>(lock.bytes().begin(), lock.bytes().end());
}

// The request only borrows the block's handle. `holder` owns it and must outlive every plug-in
// call that uses the request.
FileRequest memoryRequest(const std::vector<uint8_t>& bytes, UniqueGlobal& holder) {
  holder = blockWith(bytes);
  FileRequest request{};
  request.memoryImage = holder.get();
  request.sourceFlags = SOURCE_IN_MEMORY;
  return request;
}

// A core (12-byte) header gets 16-bit width and height fields and 3-byte table entries without the
// reserved byte. Longer headers get the 40-byte layout, with compression at offset 16 and colours
// used at 32. Each 0xRRGGBB colour is stored blue first.
std::vector<uint8_t> makeBmp(const BmpRecipe& recipe) {
  const bool core = recipe.headerSize == 12;
  const size_t entryBytes = core ? 3 : 4;
  std::vector<uint8_t> out(14 + recipe.headerSize);
  out[0] = 'B';
  out[1] = 'M';
  uint8_t* h = out.data() + 14;
  putU32(h, recipe.headerSize);
  if (core) {
    putU16(h + 4, static_cast<uint16_t>(recipe.width));
    putU16(h + 6, static_cast<uint16_t>(recipe.height));
    putU16(h + 8, 1);
    putU16(h + 10, recipe.bitCount);
  } else {
    putU32(h + 4, static_cast<uint32_t>(recipe.width));
    putU32(h + 8, static_cast<uint32_t>(recipe.height));
    putU16(h + 12, 1);
    putU16(h + 14, recipe.bitCount);
    putU32(h + 16, recipe.compression);
    putU32(h + 32, recipe.colorsUsed);
  }
  for (uint32_t rgb : recipe.colours) {
    const uint8_t entry[4] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb >> 16), 0};
    out.insert(out.end(), entry, entry + entryBytes);
  }
  // The pixel offset is taken from the actual end of the table. It stays consistent even when
  // `colorsUsed` disagrees with the number of colours written, which is what the short-table tests
  // rely on. The file size is written last, once the pixels are appended.
  putU32(out.data() + 10, static_cast<uint32_t>(out.size()));
  out.insert(out.end(), recipe.pixels.begin(), recipe.pixels.end());
  putU32(out.data() + 2, static_cast<uint32_t>(out.size()));
  return out;
}

// Rows are written bottom-up, so the last string becomes the first stored row. Each row is padded
// to 4 bytes: width 10 gives (10 + 31) / 32 * 4 = 4. Pixel 0 is the high bit, and `setIsHash`
// decides whether '#' or every other character sets a bit.
std::vector<uint8_t> packBilevel(const std::vector<std::string>& topDown, bool setIsHash) {
  const size_t width = topDown.empty() ? 0 : topDown[0].size();
  const size_t stride = (width + 31) / 32 * 4;
  std::vector<uint8_t> rows(stride * topDown.size(), 0);
  for (size_t y = 0; y < topDown.size(); ++y) {
    uint8_t* row = rows.data() + (topDown.size() - 1 - y) * stride;
    for (size_t x = 0; x < width; ++x) {
      if ((topDown[y][x] == '#') == setIsHash) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return rows;
}

namespace {

// The shift is the mask's count of trailing zero bits, and `max` is the mask shifted down. level()
// scales a field to 0..255 with rounding. For mask 0x7C00, shift is 10 and max is 31, so a field
// of 16 gives (16 * 255 + 15) / 31 = 132. A zero mask always yields 0.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1)) {
      m >>= 1;
      ++shift;
    }
    max = m;
  }
  uint32_t level(uint32_t value) const {
    if (!mask) return 0;
    return (((value & mask) >> shift) * 255 + max / 2) / max;
  }
};

// A read past the end becomes an exception, which gtest reports as a failure of the test that
// called it.
uint32_t need(std::optional<uint32_t> v) {
  if (!v) throw std::runtime_error("DIB too short");
  return *v;
}

}  // namespace

// The header is read at the 40-byte layout's offsets whatever its size. The pixels are assumed to
// follow the colour table directly, and the file's pixel offset is not consulted. With a 40-byte
// header, bit-field masks sit after the header, taking 12 bytes for compression 3 and 16 for
// compression 6. Larger headers hold the masks inside themselves.
RgbImage decodeDib(std::span<const uint8_t> dib) {
  const ByteReader in(dib);
  const uint32_t headerSize = need(in.u32(0));
  const auto width = static_cast<int32_t>(need(in.u32(4)));
  const auto height = static_cast<int32_t>(need(in.u32(8)));
  const uint32_t bits = need(in.u16(14));
  const uint32_t compression = need(in.u32(16));
  const uint32_t colorsUsed = need(in.u32(32));
  const bool fields = compression == 3 || compression == 6;
  uint32_t masks[3] = {bits == 16 ? 0x7C00u : 0xFF0000u, bits == 16 ? 0x03E0u : 0xFF00u,
                       bits == 16 ? 0x001Fu : 0xFFu};
  if (fields) for (int i = 0; i < 3; ++i) masks[i] = need(in.u32(40 + 4 * i));
  const uint32_t tableAt = headerSize + (fields && headerSize == 40 ? (compression == 3 ? 12 : 16) : 0);
  // An index-based image with no colours-used count gets 2^bits entries. Images above 8 bits have
  // no table.
  const uint32_t colours = colorsUsed ? colorsUsed : bits <= 8 ? 1u << bits : 0;
  const size_t pixelsAt = tableAt + 4 * size_t{colours};
  // Rows are padded to 4 bytes: width 5 at 8 bits gives (40 + 31) / 32 * 4 = 8.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const int rows = std::abs(height);
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  RgbImage image{width, rows, std::vector<uint32_t>(static_cast<size_t>(width) * rows)};
  for (int y = 0; y < rows; ++y) {
    // A positive height stores the bottom row first, so output row y reads stored row rows - 1 -
    // y.
    const size_t row = pixelsAt + stride * static_cast<size_t>(height > 0 ? rows - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = 0;
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const uint32_t byte = need(in.u8(row + bit / 8));
        // The first pixel sits in the high bits. At 4 bits with x = 1, the shift is 8 - 4 - 4 = 0
        // and the mask 0xF keeps the low nibble. An index past the table draws black (0).
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        rgb = index < colours ? need(in.u32(tableAt + 4 * index)) & 0xFFFFFF : 0;
      } else if (bits == 24) {
        const size_t at = row + 3 * static_cast<size_t>(x);
        // The bytes are stored blue, green, red, so the first byte becomes the low byte of
        // 0xRRGGBB.
        rgb = need(in.u8(at)) | need(in.u8(at + 1)) << 8 | need(in.u8(at + 2)) << 16;
      } else {
        const size_t at = row + static_cast<size_t>(x) * bits / 8;
        const uint32_t value = bits == 16 ? need(in.u16(at)) : need(in.u32(at));
        // 16- and 32-bit pixels go through the three channel masks: the defaults without bit
        // fields, the stored ones with them.
        rgb = red.level(value) << 16 | green.level(value) << 8 | blue.level(value);
      }
      image.pixels[static_cast<size_t>(y) * width + x] = rgb;
    }
  }
  return image;
}

// The libpng simplified API converts any PNG to 8-bit RGB, which is then packed row by row into
// 0xRRGGBB.
RgbImage readPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) throw std::runtime_error("PNG unreadable: " + path);
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) throw std::runtime_error("PNG decode");
  RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    image.pixels.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
  return image;
}

// stb_image is built for BMP only and without stdio. Asking for 3 components makes it return RGB
// whatever the source depth, and its buffer is freed after packing.
RgbImage decodeWithPeer(const std::vector<uint8_t>& fileBytes) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgb = stbi_load_from_memory(fileBytes.data(), static_cast<int>(fileBytes.size()), &width, &height,
                                       &channels, 3);
  if (!rgb) throw std::runtime_error("peer cannot decode");
  RgbImage image{width, height, {}};
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    image.pixels.push_back(uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
  stbi_image_free(rgb);
  return image;
}

// Each run marks pixels from start up to, but not including, end, clipped to 0..width. Lines whose
// index is past the height are skipped. Errors from opening or walking the image become
// exceptions.
std::vector<std::vector<bool>> drawRunImage(HGLOBAL image) {
  auto reader = RunImageReader::open(image);
  if (!reader) throw std::runtime_error(reader.error().message);
  std::vector<std::vector<bool>> rows(static_cast<size_t>(reader->height()),
                                      std::vector<bool>(static_cast<size_t>(reader->width())));
  const Status walked = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    if (y >= rows.size()) return true;
    for (const RunPair& run : runs) {
      for (int x = std::max<int>(run.start, 0); x < std::min<int>(run.end, reader->width()); ++x) rows[y][x] = true;
    }
    return true;
  });
  if (!walked) throw std::runtime_error(walked.error().message);
  return rows;
}

}  // namespace quorlin::bmp::testing
