/*
 * Writes a packed DIB held in a movable block to a BMP file, and answers the engine's bit-count
 * question about a DIB. saveDib locks the block and checks its header before creating the file. It
 * then writes the 14 bytes from bmpFileHeader and passes the whole block to writeBlockInSteps,
 * which cuts it into about WRITE_STEPS pieces and reports progress whenever the whole percentage
 * changes.
 */
#include "quorlin/bmp/bmp_writer.h"

#include <algorithm>

#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::bmp {
namespace {

constexpr uint64_t WRITE_STEPS = 100;

bool writeAll(HANDLE file, std::span<const uint8_t> bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool writeBlockInSteps(HANDLE file, std::span<const uint8_t> block, const SaveRequest& request) {
  const uint64_t size = block.size();
  // Blocks under 100 bytes are written one byte per step; a 250-byte block is written as 125 steps
  // of 2 bytes.
  const uint64_t step = std::max<uint64_t>(size / WRITE_STEPS, 1);
  int64_t lastPercent = -1;
  for (uint64_t done = 0; done < size;) {
    // The percentage is taken before each step, so it runs from 0 to 99; with 250 bytes it reaches
    // 1 only once 4 bytes are done.
    const auto percent = static_cast<int64_t>(done * 100 / size);
    if (percent != lastPercent) {
      lastPercent = percent;
      reportSaveProgress(request, static_cast<int32_t>(percent));
    }
    const uint64_t length = std::min(step, size - done);
    if (!writeAll(file, block.subspan(done, length))) return false;
    done += length;
  }
  return true;
}

}  // namespace

std::array<uint8_t, 14> bmpFileHeader(std::span<const uint8_t> dib) {
  // The remaining bytes are zero-initialised, so an unreadable header leaves the pixel offset 0.
  std::array<uint8_t, 14> out{'B', 'M'};
  const auto header = readDibHeader(dib);
  putU32(out.data() + 2, static_cast<uint32_t>(dib.size() + DIB_FILE_HEADER_BYTES));
  if (header) putU32(out.data() + 10, static_cast<uint32_t>(DIB_FILE_HEADER_BYTES + DibPixelOffset(*header)));
  return out;
}

int32_t saveDib(const char* path, const SaveRequest& request) {
  if (request.imageType != IMAGE_TYPE_PACKED_DIB) return SAVE_WRITTEN;
  GlobalLockGuard lock(request.image);
  if (!lock || !readDibHeader(lock.bytes())) return SAVE_WRITTEN;
  // The path is checked only after the block, so a block with nothing to write still gives
  // SAVE_WRITTEN when the path is null.
  if (!path) return SAVE_CANNOT_CREATE;
  UniqueFile file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0));
  if (!file) return SAVE_CANNOT_CREATE;
  const auto fileHeader = bmpFileHeader(lock.bytes());
  if (!writeAll(file.get(), fileHeader)) return SAVE_WRITE_FAILED;
  if (!writeBlockInSteps(file.get(), lock.bytes(), request)) return SAVE_WRITE_FAILED;
  return SAVE_WRITTEN;
}

int32_t queryCompression(int32_t* answer, HGLOBAL picture, int32_t question) {
  if (question == QUESTION_ALWAYS_ONE) {
    if (answer) *answer = 1;
    return 0;
  }
  if (question != QUESTION_DIB_BIT_COUNT) return 0;
  GlobalLockGuard lock(picture);
  if (!lock) return 0;
  const auto header = readDibHeader(lock.bytes());
  if (!header) return 0;
  switch (header->bitCount) {
    // Other bit counts, such as 16 and 32, give 0 and leave `answer` untouched.
    case 1: case 4: case 8: case 24:
      if (answer) *answer = 1;
      return 1;
    default:
      return 0;
  }
}

}  // namespace quorlin::bmp
