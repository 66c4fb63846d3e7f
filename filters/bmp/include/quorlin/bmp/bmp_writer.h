// Writing a packed DIB as a BMP file, and the engine's questions about a DIB.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quorlin/filters/plugin_records.h"

namespace quorlin::bmp {

constexpr int32_t IMAGE_TYPE_PACKED_DIB = 1;
constexpr int32_t QUESTION_DIB_BIT_COUNT = 1;
constexpr int32_t QUESTION_ALWAYS_ONE = 2;

// The 14-byte file header for a DIB: "BM", the file size (block + 14), and
// the pixel offset (14 + where the DIB's pixel rows start).
std::array<uint8_t, 14> bmpFileHeader(std::span<const uint8_t> dib);

// Writes the request's DIB to `path`: the file header, then every byte of the
// block, in 100 steps (at least a byte each) with a progress call before each
// step whose whole percentage changed. Returns SAVE_WRITTEN (also when there
// is nothing to write: another image type, a block that cannot be locked or
// is too small for its header), SAVE_CANNOT_CREATE or SAVE_WRITE_FAILED (the
// partial file stays).
int32_t saveDib(const char* path, const SaveRequest& request);

// Question 1: stores 1 in `answer` and returns 1 when the DIB's bit count is
// 1, 4, 8 or 24; otherwise returns 0 and leaves `answer`. Question 2: stores 1
// and returns 0. Any other question: returns 0 and stores nothing.
int32_t queryCompression(int32_t* answer, HGLOBAL picture, int32_t question);

}  // namespace quorlin::bmp
