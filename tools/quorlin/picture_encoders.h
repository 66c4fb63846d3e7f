// The command-line host's picture encoders: a page or a rendered bitmap
// written as a PBM, a PNG or (through the writer plug-in) a BMP file.
#pragma once

#include <string>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {

// A binary PBM of a run image page at full resolution: exactly width × height.
Status writePbm(HGLOBAL runImage, int32_t width, int32_t height, const std::string& path);

// A 1-bit packed DIB (entry 0 black, entry 1 white) of a run image page.
Expected<UniqueGlobal> monoDibOf(HGLOBAL runImage, int32_t width, int32_t height);

// A 24-bit packed DIB of a rendered bitmap.
Expected<UniqueGlobal> dibOfBitmap(HBITMAP bitmap);

// Writes a packed DIB through the loaded writer plug-in (of DIB_WRITER_CODE)
// to `path`, moved into place only when complete.
Status saveThroughWriter(const std::vector<FilterDescriptor>& filters, HGLOBAL dib, const std::string& path);

// Writes a bitmap as a PNG file, moved into place only when complete.
Status savePng(HBITMAP bitmap, const std::string& path);

}  // namespace quorlin::cli
