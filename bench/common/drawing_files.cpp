/*
 * Writes one drawing as an EDMICS file and a tiled TIFF inside a forked child, then reports its
 * Group 4 compression as the raw bitmap's bytes over the .tg4 file's size.
 */
#include "drawing_files.h"

#include <filesystem>
#include <fstream>

#include "child_run.h"
#include "quorlin/g4fixture/tiled_g4.h"

namespace quorlin::bench {

double makeDrawingFiles(const std::string& dir, int32_t width, int32_t height, const Drawing& drawing) {
  const bool made = makeInChild([&] {
    const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, 1, drawing.longestStroke);
    const auto bytes = g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {}));
    std::ofstream out(dir + "/drawing.tg4", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed write or close makes the child report false.
    if (!out) return false;
    g4fixture::writeTiledTiff(picture, g4fixture::EDMICS_TILE_SIZE, g4fixture::FillOrder::MostSignificantFirst,
                              dir + "/drawing.tif");
    return true;
  });
  std::error_code error;
  const auto fileBytes = static_cast<double>(std::filesystem::file_size(dir + "/drawing.tg4", error));
  // Example: 16000 x 12000 is 24,000,000 bitmap bytes; a 1,600,000-byte file gives 15. It is 0
  // when the child failed, the size cannot be read or the file is empty.
  return made && !error && fileBytes > 0 ? static_cast<double>(width) * height / 8 / fileBytes : 0;
}

}  // namespace quorlin::bench
