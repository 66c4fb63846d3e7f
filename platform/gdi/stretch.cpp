/*
 * Copies a rectangle of a source view onto a destination surface, scaling it to the destination's
 * size, with optional mirroring and averaging. normaliseGeometry turns negative extents into
 * positive ones plus mirror flags. stretchPixels then clips to the destination, maps each
 * destination column and row to a span of source pixels through AxisMap, and writes each result
 * through PixelWriter, which applies the raster operation. SourceRows decodes and colour-maps each
 * source row it needs, and reuses it while the requested row stays the same.
 */
#include "stretch.h"

#include <algorithm>
#include <vector>

#include "raster_ops.h"

namespace quorlin::platform {

namespace {

// 128-bit intermediates keep the products of index and length, both int64_t, from overflowing.
__extension__ using Wide = __int128;

// Source indices [first, end); empty when first >= end.
struct Span {
  int64_t first = 0;
  int64_t end = 0;
  bool empty() const { return first >= end; }
};

// Lays destination pixels 0 .. count - 1 over source pixels origin ..
// origin + length - 1 and clips the result to the source's [0, limit).
struct AxisMap {
  // count is the destination extent, origin and length are the source rectangle's start and
  // extent, and limit is the source size along this axis.
  int64_t count, origin, length, limit;
  bool mirrored, averaging;

  // When averaging, the span runs from floor(i * length / count) to floor((i + 1) * length /
  // count), and is at least one pixel. Otherwise it is the single source pixel under the
  // destination pixel's centre: with count 4 and length 2, index 1 picks 6 / 8 = 0 and index 2
  // picks 10 / 8 = 1. Mirroring reflects the span within length before origin is added, so [0, 1)
  // becomes [1, 2) when length is 2. Clipping can leave the span empty.
  Span spanOf(int64_t index) const {
    int64_t first, end;
    if (averaging) {
      first = static_cast<int64_t>(Wide{index} * length / count);
      end = std::max(first + 1, static_cast<int64_t>(Wide{index + 1} * length / count));
    } else {
      first = static_cast<int64_t>((Wide{2} * index + 1) * length / (Wide{2} * count));
      end = first + 1;
    }
    if (mirrored) {
      const int64_t mirroredFirst = length - end;
      end = length - first;
      first = mirroredFirst;
    }
    return {std::max<int64_t>(first + origin, 0), std::min<int64_t>(end + origin, limit)};
  }
};

// Monochrome-to-colour turns black into blackBecomes and every other colour into whiteBecomes.
// Colour-to-monochrome turns only sourceBackground white and everything else black. Other kinds
// pass colours through unchanged.
uint32_t mapSourceColour(const SourceMapping& mapping, uint32_t rgb) {
  switch (mapping.kind) {
    case SourceMapping::Kind::MonochromeToColour:
      return rgb == 0 ? mapping.blackBecomes : mapping.whiteBecomes;
    case SourceMapping::Kind::ColourToMonochrome:
      return rgb == mapping.sourceBackground ? 0xFFFFFF : 0;
    default: return rgb;
  }
}

class PixelWriter {
 public:
  // plainCopy_ is set only for table 0xCC (the result is the source) on a standard 32-bit surface.
  // The destination is read only when the operation uses it.
  PixelWriter(const PixelSurface& surface, const BlitSettings& settings)
      : surface_(surface), settings_(settings), table_(ropTable(settings.rop)),
        plainCopy_(table_ == 0xCC && surface.isRgb32()),
        readsDestination_(ropUsesDestination(settings.rop)),
        mask_(surface.format().physicalMask()) {}

  // The fast path stores the rgb word straight into the row. Otherwise the colour becomes a stored
  // value and is combined with the pattern and, when needed, the current destination. The result
  // is masked to the pixel's bits so inverted results cannot spill past them. x and y must lie
  // inside the surface.
  void write(int x, int y, uint32_t rgb) const {
    if (plainCopy_) {
      surface_.row32(y)[x] = rgb;
      return;
    }
    const uint32_t source = surface_.format().physicalFromRgb(rgb);
    const uint32_t destination = readsDestination_ ? surface_.physical(x, y) : 0;
    surface_.setPhysical(x, y, applyRop(table_, settings_.pattern, source, destination) & mask_);
  }

 private:
  const PixelSurface& surface_;
  const BlitSettings& settings_;
  uint8_t table_;
  bool plainCopy_;
  bool readsDestination_;
  uint32_t mask_;
};

// Decodes the used part of source rows, mapped, and remembers the last one.
class SourceRows {
 public:
  // The buffer holds only source columns first to end - 1. current_ starts at -1, so the first
  // request always decodes.
  SourceRows(const PixelView& source, const SourceMapping& mapping, int64_t first, int64_t end)
      : source_(source), mapping_(mapping), first_(first),
        colours_(static_cast<size_t>(end - first)) {}

  const uint32_t* row(int64_t y) {
    // Decodes only when y differs from the last row requested, so consecutive requests for the
    // same row reuse the buffer.
    if (y != current_) {
      source_.decodeRow(static_cast<int>(y), static_cast<int>(first_),
                        static_cast<int>(colours_.size()), colours_.data());
      for (uint32_t& colour : colours_) colour = mapSourceColour(mapping_, colour);
      current_ = y;
    }
    return colours_.data();  // column x of the source at [x - first]
  }

 private:
  const PixelView& source_;
  const SourceMapping& mapping_;
  int64_t first_;
  int64_t current_ = -1;
  std::vector<uint32_t> colours_;
};

// Gives the rounded mean of each channel; count must not be zero.
uint32_t average(uint64_t red, uint64_t green, uint64_t blue, uint64_t count) {
  const uint64_t half = count / 2;
  return static_cast<uint32_t>((red + half) / count) << 16 |
         static_cast<uint32_t>((green + half) / count) << 8 |
         static_cast<uint32_t>((blue + half) / count);
}

// A negative extent moves the origin to the other edge: x 10 with width -4 becomes x 6 with width
// 4.
void normalise(int64_t& origin, int64_t& extent) {
  if (extent < 0) {
    origin += extent;
    extent = -extent;
  }
}

}  // namespace

BlitGeometry normaliseGeometry(BlitRect to, BlitRect from) {
  // A mirror flag is set when exactly one of the two extents on that axis is negative; two
  // negative extents cancel.
  BlitGeometry geometry{to, from, (to.width < 0) != (from.width < 0),
                        (to.height < 0) != (from.height < 0)};
  normalise(geometry.to.x, geometry.to.width);
  normalise(geometry.to.y, geometry.to.height);
  normalise(geometry.from.x, geometry.from.width);
  normalise(geometry.from.y, geometry.from.height);
  return geometry;
}

void stretchPixels(const PixelSurface& destination, const PixelView& source,
                   const BlitGeometry& geometry, const BlitSettings& settings) {
  const BlitRect& to = geometry.to;
  const BlitRect& from = geometry.from;
  if (to.width == 0 || to.height == 0 || from.width == 0 || from.height == 0) return;
  // Clipping works in coordinates relative to the rectangle: with to.x = -3 and width 10 on a
  // surface 5 wide, columns 3 to 7 are drawn.
  const int64_t firstColumn = std::max<int64_t>(0, -to.x);
  const int64_t endColumn = std::min<int64_t>(to.width, destination.width() - to.x);
  const int64_t firstRow = std::max<int64_t>(0, -to.y);
  const int64_t endRow = std::min<int64_t>(to.height, destination.height() - to.y);
  if (firstColumn >= endColumn || firstRow >= endRow) return;

  const AxisMap columns{to.width, from.x, from.width, source.width(), geometry.mirrorX, settings.averaging};
  const AxisMap rows{to.height, from.y, from.height, source.height(), geometry.mirrorY, settings.averaging};
  std::vector<Span> columnSpans;
  columnSpans.reserve(static_cast<size_t>(endColumn - firstColumn));
  // sourceFirst and sourceEnd collect the union of all non-empty column spans, so SourceRows
  // decodes only that range. If every span is clipped away, nothing is drawn.
  int64_t sourceFirst = source.width(), sourceEnd = 0;
  for (int64_t column = firstColumn; column < endColumn; ++column) {
    const Span span = columns.spanOf(column);
    columnSpans.push_back(span);
    if (span.empty()) continue;
    sourceFirst = std::min(sourceFirst, span.first);
    sourceEnd = std::max(sourceEnd, span.end);
  }
  if (sourceFirst >= sourceEnd) return;

  SourceRows sourceRows(source, settings.mapping, sourceFirst, sourceEnd);
  const PixelWriter writer(destination, settings);
  // Four counters per column: the red, green and blue sums, then the pixel count.
  std::vector<uint64_t> sums(settings.averaging ? columnSpans.size() * 4 : 0);
  for (int64_t row = firstRow; row < endRow; ++row) {
    const Span rowSpan = rows.spanOf(row);
    if (rowSpan.empty()) continue;
    const auto y = static_cast<int>(to.y + row);
    // Point sampling reads one source row, and one source pixel for each column.
    if (!settings.averaging) {
      const uint32_t* colours = sourceRows.row(rowSpan.first);
      for (size_t i = 0; i < columnSpans.size(); ++i)
        if (!columnSpans[i].empty())
          writer.write(static_cast<int>(to.x + firstColumn) + static_cast<int>(i), y,
                       colours[columnSpans[i].first - sourceFirst]);
      continue;
    }
    // Adds every mapped source pixel in each column's span over every row of the row span, then
    // writes the rounded mean. Columns that gathered no pixels are skipped.
    std::fill(sums.begin(), sums.end(), 0);
    for (int64_t sourceY = rowSpan.first; sourceY < rowSpan.end; ++sourceY) {
      const uint32_t* colours = sourceRows.row(sourceY);
      for (size_t i = 0; i < columnSpans.size(); ++i)
        for (int64_t x = columnSpans[i].first; x < columnSpans[i].end; ++x) {
          const uint32_t colour = colours[x - sourceFirst];
          sums[4 * i] += (colour >> 16) & 0xFF;
          sums[4 * i + 1] += (colour >> 8) & 0xFF;
          sums[4 * i + 2] += colour & 0xFF;
          ++sums[4 * i + 3];
        }
    }
    for (size_t i = 0; i < columnSpans.size(); ++i)
      if (sums[4 * i + 3] != 0)
        writer.write(static_cast<int>(to.x + firstColumn) + static_cast<int>(i), y,
                     average(sums[4 * i], sums[4 * i + 1], sums[4 * i + 2], sums[4 * i + 3]));
  }
}

}  // namespace quorlin::platform
