/*
 * Turns the faults of a BMP that can still be read into load warnings. It checks header fields
 * that disagree with the file or with each other, resolutions out of range, zero or overlapping
 * colour masks, and palette indices past the colour table. Each finding goes through damage() as a
 * Malformed error handed to feedback.warn. The checks run independently, so one file can raise
 * several warnings.
 */
#include "bmp_damage.h"

#include <string>

namespace quorlin::bmp {
namespace {

// The bitmap header sizes it recognises; any other size draws a warning, and the load goes on.
bool isKnownHeaderSize(uint32_t size) {
  switch (size) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124: return true;
    default: return false;
  }
}

// Every warning here takes the form of a Malformed error.
Error damage(const std::string& what) { return fail(ErrorKind::Malformed, what); }

// Appends rather than adding strings: GCC 12 at -O3 warns falsely (-Wrestrict) on "-" + text.
std::string signedGrouped(int32_t value) {
  // Negation is done in unsigned arithmetic so the most negative value works: -2147483648 becomes
  // 2147483648 without overflow and is shown as "-" and its grouped digits.
  if (value >= 0) return groupedNumber(static_cast<uint32_t>(value));
  std::string text = "-";
  text += groupedNumber(0u - static_cast<uint32_t>(value));
  return text;
}

// Warns once for each zero mask, naming its colour, and once in all if any two masks share a bit.
// A red mask of 0x00FF0000 and a green one of 0x0000FF00 do not overlap.
void noteMaskDamage(std::span<const uint8_t> dib, const DibHeader& header, LoadFeedback& feedback) {
  const auto masks = DibColorMasks(dib, header);
  const char* names[] = {"red", "green", "blue"};
  for (size_t i = 0; i < masks.size(); ++i)
    if (masks[i] == 0) feedback.warn(damage(std::string("the ") + names[i] + " mask is 0: the picture has no " + names[i]));
  if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
    feedback.warn(damage("the colour masks overlap"));
}

}  // namespace

void noteHeaderDamage(const BmpFacts& facts, std::span<const uint8_t> dib, LoadFeedback& feedback) {
  const DibHeader& header = facts.header;
  if (facts.declaredFileBytes != facts.sourceBytes)
    feedback.warn(damage("the file header gives a size of " + groupedNumber(facts.declaredFileBytes) +
                         " bytes; the file has " + groupedNumber(facts.sourceBytes)));
  if (!isKnownHeaderSize(header.size))
    feedback.warn(damage("a bitmap header of " + std::to_string(header.size) +
                         " bytes is of no known kind; its first 40 are read"));
  // The image size field is compared only for rows stored plainly, uncompressed or with masks,
  // where stride × rows is the exact byte count; a field of 0 is accepted.
  const bool plainRows = header.compression == DIB_COMPRESSION_NONE || header.hasMasks();
  const uint64_t rowBytes = DibRowStride(static_cast<uint32_t>(header.width), header.bitCount) * header.rows();
  if (plainRows && header.imageSize != 0 && header.imageSize != rowBytes)
    feedback.warn(damage("the image size field gives " + groupedNumber(header.imageSize) + " bytes; the rows take " +
                         groupedNumber(rowBytes)));
  // Negative values or values above the limit warn: -1 or 1,000,001 pixels a metre does, 0 does
  // not.
  const auto implausible = [](int32_t perMetre) {
    return perMetre < 0 || perMetre > MAX_PLAUSIBLE_PIXELS_PER_METRE;
  };
  if (implausible(header.xPixelsPerMetre) || implausible(header.yPixelsPerMetre))
    feedback.warn(damage("a resolution of " + signedGrouped(header.xPixelsPerMetre) + " x " +
                         signedGrouped(header.yPixelsPerMetre) + " pixels a metre is no scanner's; it is ignored"));
  if (header.hasMasks()) noteMaskDamage(dib, header, feedback);
}

void notePixelsPastTheTable(std::span<const uint8_t> image, uint32_t colours, LoadFeedback& feedback) {
  const auto header = readCheckedDib(image);
  // Only uncompressed 4- and 8-bit pictures whose table has fewer than 2^bits entries can hold an
  // index past it; all others return at once, such as an 8-bit picture with 256 colours.
  if (!header || header->compression != DIB_COMPRESSION_NONE) return;
  const uint16_t bits = header->bitCount;
  if ((bits != 4 && bits != 8) || colours >= (1u << bits)) return;
  const uint64_t stride = DibRowStride(static_cast<uint32_t>(header->width), bits);
  const uint8_t* rows = image.data() + DibPixelOffset(*header);
  uint64_t past = 0;
  // Rows are stepped by the padded stride and only the first width pixels are read, so row padding
  // is never counted.
  for (uint32_t y = 0; y < header->rows(); ++y) {
    const uint8_t* row = rows + stride * y;
    for (int32_t x = 0; x < header->width; ++x) {
      // At 4 bits two pixels share a byte, high nibble first: x = 3 reads the low nibble of
      // row[1].
      const uint32_t index = bits == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      past += index >= colours;
    }
  }
  if (past > 0)
    feedback.warn(damage(groupedNumber(past) + " pixels use colours past the table's " + std::to_string(colours) +
                         " entries; they show black"));
}

}  // namespace quorlin::bmp
