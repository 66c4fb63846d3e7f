// Decodes the two run-length codings of BMP (8 and 4 bits per pixel) into an
// uncompressed packed DIB of 8 bits per pixel.
#pragma once

#include <cstdint>
#include <span>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::bmp {

// The result has a 40-byte header (same width and height, bottom-up, 8 bits,
// uncompressed, colours used 0), a 256-entry colour table whose first entries
// are the source's and the rest black, and rows padded to 4 bytes. Pixels the
// codes never reach stay index 0; codes past the last row or the right edge
// are dropped, and decoding stops at the end of the bitmap or of the data.
// `warning`, when given, tells of codes that ran out before the end of the
// bitmap or reached past the picture.
Expected<UniqueGlobal> ExpandRunLengthDib(std::span<const uint8_t> dib, Warning* warning = nullptr);

}  // namespace quorlin::bmp
