/*
 * Describes a BMP file and loads it as a single-page table. inspectBmp checks the file and bitmap
 * headers into BmpFacts. describeBmp uses those facts to fill the request's kind, texts, size and
 * colour count, and returns the header warnings without reading pixels. loadBmpPage hands the same
 * facts to PageLoad, which copies the file after its file header into one global block, rebuilding
 * a core header as an info header. It then makes a run image of a 1-bit picture, expands RLE
 * pictures, and wraps image and palette in a page table.
 */
#include "quorlin/bmp/bmp_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bmp_damage.h"
#include "bmp_source.h"
#include "quorlin/bmp/dib_palette.h"
#include "quorlin/bmp/dib_to_run_image.h"
#include "quorlin/bmp/run_length.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/page_table.h"
#include "quorlin/filters/run_image.h"

namespace quorlin::bmp {
namespace {

// A core colour table is read into a fixed array of 3 bytes per entry, sized for this many
// entries.
constexpr uint32_t MAX_CORE_COLOURS = 256;
// The most header bytes read to describe a file: the longest known bitmap
// header and its colour masks fit many times over.
constexpr uint64_t MAX_DESCRIBED_HEADER_BYTES = 4096;

// Reads and checks the file header and the bitmap header.
Expected<BmpFacts> inspectBmp(BmpSource& source) {
  const uint64_t total = source.size();
  if (total > MAX_SOURCE_BYTES) return fail(ErrorKind::OverLimit, "the source is too large");
  // The file header and an info header are read at once; a shorter file reads what it has and the
  // rest of the array stays zero.
  std::array<uint8_t, DIB_FILE_HEADER_BYTES + DIB_INFO_HEADER_BYTES> head{};
  const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(total, head.size()));
  if (!source.readAt(0, std::span(head).first(headBytes)))
    return fail(ErrorKind::InputOutput, "the file header cannot be read");
  // The "BM" check comes first, so a file of another format is told apart from a damaged BMP.
  if (headBytes < 2 || head[0] != 'B' || head[1] != 'M')
    return fail(ErrorKind::NotOfFormat, "not a BMP file: it does not start with \"BM\"");
  // The bitmap header's 4-byte size field must lie within the file before the header can be
  // parsed.
  if (headBytes < DIB_FILE_HEADER_BYTES + 4)
    return fail(ErrorKind::CutShort, "the file ends at byte " + std::to_string(headBytes) +
                                         ", inside its headers");
  const auto header = readDibHeader(std::span(head).subspan(DIB_FILE_HEADER_BYTES, headBytes - DIB_FILE_HEADER_BYTES));
  if (!header) return header.error();
  // The layout is checked against the bytes after the file header, where the bitmap lies.
  if (Status layout = checkDibLayout(*header, total - DIB_FILE_HEADER_BYTES); !layout) return layout.error();
  // The declared file size is the 32-bit field at offset 2, kept to compare with the real size.
  return BmpFacts{*header, total, *ByteReader(head).u32(2)};
}

int32_t colourCount(const DibHeader& header) {
  // 32 bits per pixel has no power of two that fits; report true colour.
  return header.bitCount >= 24 ? 1 << 24 : 1 << header.bitCount;
}

const char* compressionName(const DibHeader& header) {
  switch (header.compression) {
    case DIB_COMPRESSION_NONE: return "None";
    case DIB_COMPRESSION_RLE8:
    case DIB_COMPRESSION_RLE4: return "RLE";
    default: return "";
  }
}

// One GetFile call: its source, its block, its progress and, for core-header
// files, the colour triples read before the header is rebuilt.
class PageLoad {
 public:
  PageLoad(const FileRequest& request, LoadFeedback& feedback, BmpSource source, const BmpFacts& facts)
      : request_(request), feedback_(feedback), source_(std::move(source)), facts_(facts) {}

  Expected<HGLOBAL> run() {
    // Core headers take the rebuilding path; both paths leave the bitmap from its header on in
    // dib_.
    if (Status read = facts_.header.isCore() ? readCoreFile() : readInfoFile(); !read) return read.error();
    // The source is released once every byte is in the block, before the picture is decoded.
    source_.release();
    return makePage();
  }

 private:
  Status readInfoFile() {
    dib_ = allocateGlobal(facts_.sourceBytes - DIB_FILE_HEADER_BYTES, true);
    dibLock_ = GlobalLockGuard(dib_.get());
    if (!dibLock_) return fail(ErrorKind::OutOfMemory, "out of memory for the bitmap");
    // The size field is written from the checked header, and the copy from the source starts just
    // past that field in both the file and the block.
    putU32(dibLock_.data(), facts_.header.size);
    return readPixels(DIB_FILE_HEADER_BYTES + 4, 4);
  }

  // Rebuilds the file with a 40-byte header and 4-byte colour entries.
  Status readCoreFile() {
    const uint32_t colours = DibColorCount(facts_.header);
    const uint64_t coreTableStart = DIB_FILE_HEADER_BYTES + DIB_CORE_HEADER_BYTES;
    // The core table's 3-byte entries follow the core header directly in the file.
    if (!source_.readAt(coreTableStart, std::span(coreColours_).first(3 * colours)))
      return fail(ErrorKind::InputOutput, "colour table unreadable");
    dib_ = allocateGlobal(facts_.sourceBytes + colours + DIB_FILE_HEADER_BYTES, true);
    dibLock_ = GlobalLockGuard(dib_.get());
    if (!dibLock_) return fail(ErrorKind::OutOfMemory, "out of memory for the bitmap");
    writeInfoHeader(colours);
    // Each 3-byte entry becomes the first three bytes of a 4-byte entry after the rebuilt header;
    // the fourth byte is not written.
    for (uint32_t i = 0; i < colours; ++i) {
      uint8_t* entry = dibLock_.data() + DIB_INFO_HEADER_BYTES + 4 * i;
      entry[0] = coreColours_[3 * i];
      entry[1] = coreColours_[3 * i + 1];
      entry[2] = coreColours_[3 * i + 2];
    }
    // Pixels follow the core table in the file and the rebuilt table in the block.
    return readPixels(coreTableStart + 3 * colours, DIB_INFO_HEADER_BYTES + 4 * colours);
  }

  void writeInfoHeader(uint32_t colours) {
    DibHeader info = facts_.header;  // compression, image size and resolutions stay 0
    info.size = DIB_INFO_HEADER_BYTES;
    info.colorsUsed = colours;
    writeDibInfoHeader(dibLock_.data(), info);
  }

  // Reads the source from `from` to its end into the block at `to`, in chunks.
  Status readPixels(uint64_t from, uint64_t to) {
    const uint64_t planned = facts_.sourceBytes - from;
    // The copy is refused if the block cannot hold every remaining byte from `to`.
    if (to + planned > dibLock_.size()) return fail(ErrorKind::Malformed, "block too small for the source");
    uint64_t remaining = planned;
    while (remaining > 0) {
      const uint64_t chunk = std::min<uint64_t>(remaining, READ_CHUNK_BYTES);
      const uint64_t done = planned - remaining;
      if (!source_.readAt(from + done, dibLock_.bytes().subspan(to + done, chunk)))
        return fail(ErrorKind::InputOutput, "the file could not be read to its end");
      remaining -= chunk;
      // Progress is the share copied so far: 2.5 chunks report 40, 80 and 100. A 0 from the caller
      // ends the load, and an empty remainder skips the loop, so planned is never 0 here.
      if (!feedback_.report(static_cast<int32_t>((planned - remaining) * 100 / planned)))
        return stoppedByCaller();
    }
    return ok();
  }

  Expected<HGLOBAL> makePage() {
    const std::span<const uint8_t> dib = dibLock_.bytes();
    // The header is read again from the block, where a core file now holds an info header.
    const auto header = readDibHeader(dib);
    if (!header) return header.error();
    noteHeaderDamage(facts_, dib, feedback_);
    UniqueGlobal image;
    UniquePalette palette;
    if (header->bitCount == 1) {
      auto runs = DibToRunImage(dib);
      if (!runs) return runs.error();
      image = UniqueGlobal(*runs);
    } else {
      // Every picture of more than one bit gets a palette from its table. RLE pictures are also
      // expanded into a new block, and damage met while expanding becomes a warning.
      palette = MakeDibPalette(dib);
      if (header->compression == DIB_COMPRESSION_RLE8 || header->compression == DIB_COMPRESSION_RLE4) {
        Warning damage;
        auto expanded = ExpandRunLengthDib(dib, &damage);
        if (!expanded) return expanded.error();
        if (damage) feedback_.warn(*damage);
        image = std::move(*expanded);
      }
    }
    // The block is unlocked before it may become the page's image.
    dibLock_.unlock();
    // Without a run image or an expanded block, the copied block itself is the image.
    if (!image) image = std::move(dib_);
    if (header->bitCount != 1) {
      GlobalLockGuard pixels(image.get());
      // The check sees the final pixels, so for RLE pictures it reads the expanded block.
      if (pixels) notePixelsPastTheTable(pixels.bytes(), DibColorCount(*header), feedback_);
    }
    return makePageTable(header->bitCount == 1, std::move(image), std::move(palette));
  }

  Expected<HGLOBAL> makePageTable(bool runImage, UniqueGlobal image, UniquePalette palette) {
    // The page spans the request's width and height, with bounds from the origin to that size.
    PageEntry entry{};
    entry.width = request_.width;
    entry.height = request_.height;
    entry.bounds[2] = request_.width;
    entry.bounds[3] = request_.height;
    entry.image = image.get();
    entry.palette = palette.get();
    auto table = makeSinglePageTable(entry);
    // On failure the wrappers still own the image and palette, except that a run image is handed
    // to freeRunImage.
    if (!table) {
      if (runImage) freeRunImage(image.release());
      return table.error();
    }
    // On success the table takes the image and palette, so the wrappers let go of them.
    image.release();
    palette.release();
    return table->release();
  }

  const FileRequest& request_;
  LoadFeedback& feedback_;
  BmpSource source_;
  BmpFacts facts_;
  UniqueGlobal dib_;
  GlobalLockGuard dibLock_;
  std::array<uint8_t, 3 * MAX_CORE_COLOURS> coreColours_{};
};

// The faults of the headers, as a load would warn of them, read from the
// bitmap header and the colour masks behind it without the pixels.
Expected<Warning> headerDamage(BmpSource& source, const BmpFacts& facts) {
  const DibHeader& header = facts.header;
  // Enough bytes to cover the header and, when it has masks, the three 4-byte masks; the read
  // never passes the file's end or MAX_DESCRIBED_HEADER_BYTES.
  const uint64_t wanted = std::max<uint64_t>(header.size, header.hasMasks() ? DibMaskOffset(header) + 12 : 0);
  const uint64_t held = facts.sourceBytes - DIB_FILE_HEADER_BYTES;
  std::vector<uint8_t> headers(static_cast<size_t>(std::min({wanted, held, MAX_DESCRIBED_HEADER_BYTES})));
  if (!source.readAt(DIB_FILE_HEADER_BYTES, headers)) return fail(ErrorKind::InputOutput, "the bitmap header cannot be read");
  // A fresh feedback only gathers the warnings; it reports no progress.
  LoadFeedback feedback;
  noteHeaderDamage(facts, headers, feedback);
  return feedback.warning();
}

}  // namespace

Expected<Warning> describeBmp(FileRequest& request) {
  auto source = BmpSource::open(request);
  if (!source) return source.error();
  const auto facts = inspectBmp(*source);
  if (!facts) return facts.error();
  const DibHeader& header = facts->header;
  auto damage = headerDamage(*source, *facts);
  if (!damage) return damage.error();
  const int32_t colours = colourCount(header);
  // Only a 1-bit picture has two colours or fewer, so only it is described as bilevel.
  const bool mono = colours <= 2;
  request.kind = mono ? KIND_MONO_RASTER : KIND_COLOR_RASTER;
  copyText(request.formatText, mono ? "Monochrome Raster" : "Color Bitmap");
  copyText(request.compressionText, compressionName(header));
  request.width = header.width;
  // A run image always lists lines from the top, so a bilevel page has a
  // positive height whichever way its rows were stored.
  request.height = mono ? static_cast<int32_t>(header.rows()) : header.height;
  request.colors = colours;
  request.reserved364 = 0;
  request.reserved368 = 0;
  request.fileSize = static_cast<uint32_t>(facts->sourceBytes);
  return *damage;
}

Expected<HGLOBAL> loadBmpPage(const FileRequest& request, LoadFeedback& feedback) {
  auto source = BmpSource::open(request);
  if (!source) return source.error();
  const auto facts = inspectBmp(*source);
  if (!facts) return facts.error();
  // Each load opens and inspects the source itself, so it does not depend on an earlier describe
  // call.
  return PageLoad(request, feedback, std::move(*source), *facts).run();
}

}  // namespace quorlin::bmp
