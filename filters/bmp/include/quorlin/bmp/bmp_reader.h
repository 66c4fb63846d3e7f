// Reading BMP files for the engine: describing a file in its request record,
// and reading it into one page (a packed DIB with a palette, or a run image
// for one bit per pixel).
#pragma once

#include <cstdint>

#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/expected.h"
#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/plugin_records.h"

namespace quorlin::bmp {

// Largest file or memory image read; blocks are sized from it.
constexpr uint64_t MAX_SOURCE_BYTES = 1ull << 30;
// The file is read into its block in pieces of this size, with progress after each.
constexpr uint32_t READ_CHUNK_BYTES = 32768;

// What a BMP's headers say, once checked against the source's size.
struct BmpFacts {
  DibHeader header;  // core or info, as stored
  uint64_t sourceBytes = 0;
  uint32_t declaredFileBytes = 0;  // as the file header gives it
};

// Fills kind, formatText, compressionText, width, height, colors, the fields
// at 364 and 368, and fileSize; touches nothing when the source is not a BMP
// this filter reads. The warning names the first fault of the headers that a
// load would warn of, from the headers alone.
Expected<Warning> describeBmp(FileRequest& request);

// Reads the source into a new page table of one entry (width and height
// copied from the request) and returns it. Reports progress to `feedback`
// after each chunk read, last with 100; a stop cancels. Run-length codes that
// end before the picture does leave a warning there. On any failure
// everything made for the call is freed.
Expected<HGLOBAL> loadBmpPage(const FileRequest& request, LoadFeedback& feedback);

}  // namespace quorlin::bmp
