/*
 * Adds this filter's page limits to the shared checkDib: a bilevel picture must fit a run image's
 * width, and a run-length picture must expand to an 8-bit DIB within MAX_EXPANDED_DIB_BYTES.
 */
#include "quorlin/bmp/dib_header.h"

#include <string>

#include "quorlin/filters/run_image.h"

namespace quorlin::bmp {

Status checkDibLayout(const DibHeader& header, uint64_t available) {
  if (Status common = checkDib(header, available); !common) return common;
  if (header.bitCount == 1 && header.width > RUN_IMAGE_MAX_WIDTH)
    return fail(ErrorKind::OverLimit, "a bilevel picture " + groupedNumber(static_cast<uint32_t>(header.width)) +
                                          " wide is wider than a run image holds (" +
                                          groupedNumber(RUN_IMAGE_MAX_WIDTH) + ")");
  if (header.isRunLength()) {
    // The expanded picture has 8 bits per pixel, so the stride is the width rounded up to 4 bytes.
    const uint64_t stride = DibRowStride(static_cast<uint32_t>(header.width), 8);
    const uint64_t tableEnd = DIB_INFO_HEADER_BYTES + 256 * 4;
    // The limit is compared against rows by dividing rather than multiplying, which avoids
    // overflow. It counts the header and 256-entry table that ExpandRunLengthDib places before the
    // rows.
    if (header.rows() > (MAX_EXPANDED_DIB_BYTES - tableEnd) / stride)
      return fail(ErrorKind::OverLimit, "the run-length picture is too large to expand");
  }
  return ok();
}

}  // namespace quorlin::bmp
