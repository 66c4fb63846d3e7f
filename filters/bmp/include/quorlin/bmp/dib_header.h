// What the BMP filter adds to the rules every DIB reader keeps
// (quorlin/filters/dib_header.h): the limits of the pages it hands over.
#pragma once

#include <cstdint>

#include "quorlin/filters/dib_header.h"
#include "quorlin/filters/expected.h"

namespace quorlin::bmp {

// Largest 8-bit picture decoded from run-length data: the file does not bound it.
constexpr uint64_t MAX_EXPANDED_DIB_BYTES = 256ull << 20;

// checkDib, and that the picture is one this filter hands over: a bilevel
// page no wider than a run image holds, a run-length picture that expands
// within MAX_EXPANDED_DIB_BYTES.
Status checkDibLayout(const DibHeader& header, uint64_t available);

}  // namespace quorlin::bmp
