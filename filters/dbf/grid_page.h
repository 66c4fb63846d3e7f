// The layout of a table's pages as a grid, and the drawing list of one page:
// heading band with the field names, record number band, values, rules.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dbf_table.h"
#include "quorlin/filters/expected.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::dbf {

constexpr int32_t DBF_CHAR_WIDTH = 8;
constexpr int32_t DBF_ROW_HEIGHT = 10;
constexpr int32_t DBF_MAX_ROWS_PER_PAGE = 250;
// A page is asked for by a 16-bit index, so no more pages than that can be shown.
constexpr uint32_t DBF_MAX_PAGES = 65536;
// Bounds for the character cell read back from a document's state block.
constexpr int32_t DBF_MAX_CELL_UNITS = 1024;

constexpr uint32_t COLOR_LIGHT_GREY = 0xC0C0C0;
constexpr uint32_t COLOR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOR_BLACK = 0x000000;

struct DocumentLayout {
  int32_t recordCount = 0;
  int32_t rowsPerPage = 0;
  int32_t charWidth = DBF_CHAR_WIDTH;
  int32_t rowHeight = DBF_ROW_HEIGHT;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;

  int32_t leftMargin() const { return 4 * charWidth; }
  int32_t topMargin() const { return rowHeight; }
  uint32_t pageCount() const;
};

// The document's layout, made once for the whole table. A table without
// records, or one that needs more than DBF_MAX_PAGES pages, is refused.
Expected<DocumentLayout> layOutDocument(const DbfTable& table);

// The document state block: recordCount, rowsPerPage, charWidth, rowHeight,
// pageWidth, pageHeight as little-endian int32.
constexpr size_t DOC_STATE_BYTES = 24;
std::array<uint8_t, DOC_STATE_BYTES> encodeDocState(const DocumentLayout& layout);
// Reads a state block back, refusing one of another size or with values
// that no layout of this plug-in has.
Expected<DocumentLayout> decodeDocState(std::span<const uint8_t> bytes);

// Draws page `pageIndex` of `table` under `layout`: reads that page's
// records with one seek and returns the finished drawing list.
Expected<UniqueGlobal> drawGridPage(DbfTable& table, const DocumentLayout& layout, uint32_t pageIndex);

}  // namespace quorlin::dbf
