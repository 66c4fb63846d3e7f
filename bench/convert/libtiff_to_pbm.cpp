// libtiff_to_pbm IN.tif OUT.pbm: the peer of `quorlin convert` to PBM. Decodes
// a tiled bilevel TIFF one row of tiles at a time with libtiff and writes the
// rows as a binary PBM, black as 1, holding no more than a row of tiles.
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

int convert(const char* in, const char* outPath) {
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(in, "r"));
  if (!tiff || !TIFFIsTiled(tiff.get())) return 1;
  uint32_t width = 0, height = 0, tileWidth = 0, tileLength = 0;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tileLength);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  if (width == 0 || height == 0 || tileWidth % 8 != 0 || tileWidth == 0 || tileLength == 0) return 1;
  const size_t rowBytes = (width + 7) / 8;
  const size_t tileRowBytes = tileWidth / 8;
  std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff.get())));
  std::vector<uint8_t> rows(rowBytes * tileLength);
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(outPath, "wb"));
  if (!out) return 1;
  std::fprintf(out.get(), "P4\n%u %u\n", width, height);
  for (uint32_t y = 0; y < height; y += tileLength) {
    for (uint32_t x = 0; x < width; x += tileWidth) {
      if (TIFFReadEncodedTile(tiff.get(), TIFFComputeTile(tiff.get(), x, y, 0, 0), tile.data(),
                              static_cast<tmsize_t>(tile.size())) < 0)
        return 1;
      const size_t bytes = std::min(tileRowBytes, rowBytes - x / 8);
      for (uint32_t line = 0; line < tileLength; ++line)
        std::memcpy(&rows[line * rowBytes + x / 8], &tile[line * tileRowBytes], bytes);
    }
    const uint32_t lines = std::min(tileLength, height - y);
    if (photometric == PHOTOMETRIC_MINISBLACK)
      for (uint8_t& b : rows) b = static_cast<uint8_t>(~b);
    // Bits past the width in the last byte of a row are left as the tiles hold them: white.
    if (std::fwrite(rows.data(), 1, rowBytes * lines, out.get()) != rowBytes * lines) return 1;
  }
  return std::fclose(out.release()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: libtiff_to_pbm IN.tif OUT.pbm\n");
    return 2;
  }
  return convert(argv[1], argv[2]);
}
