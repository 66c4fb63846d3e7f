// Shared by the BMP filter's tests: the plug-in loaded as the engine loads it,
// a builder of small BMP files, and independent decoders (our own reading of
// a DIB's pixels, libpng for reference pictures, stb_image as a peer).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::bmp::testing {

// The plug-in, loaded from the build's module folder and bound by ordinal.
class Plugin {
 public:
  Plugin();
  bool loaded() const { return init && info && file && query && save; }

  UniqueModule module;
  InitFilterProc init = nullptr;
  GetFileInfoProc info = nullptr;
  GetFileProc file = nullptr;
  QueryCompressionProc query = nullptr;
  SaveDataProc save = nullptr;
};

// Frees what a successful GetFile handed over, as the engine would.
void releasePage(FileRequest& request, bool runImage);

// A request for a file on disk, or for a memory image (block owned by `holder`).
FileRequest fileRequest(const std::string& path);
FileRequest memoryRequest(const std::vector<uint8_t>& bytes, UniqueGlobal& holder);
UniqueGlobal blockWith(std::span<const uint8_t> bytes);
std::vector<uint8_t> blockBytes(HGLOBAL block);

// A BMP file: 14-byte file header, a header of `headerSize` bytes (12 for a
// core header, else 40 or more, the fields beyond 40 zero), colour entries
// and the given pixel bytes.
struct BmpRecipe {
  uint32_t headerSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> colours;  // 0xRRGGBB each
  std::vector<uint8_t> pixels;
};
std::vector<uint8_t> makeBmp(const BmpRecipe& recipe);
// Bytes of a bottom-up 1-bit row set from a top-down picture of '#' and '.'.
std::vector<uint8_t> packBilevel(const std::vector<std::string>& topDown, bool setIsHash);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Our test's own reading of a packed DIB (uncompressed or bit fields).
RgbImage decodeDib(std::span<const uint8_t> dib);
RgbImage readPng(const std::string& path);
RgbImage decodeWithPeer(const std::vector<uint8_t>& fileBytes);

// A run image drawn as rows of black (true) and white, top row first.
std::vector<std::vector<bool>> drawRunImage(HGLOBAL image);

}  // namespace quorlin::bmp::testing
