/*
 * Lays a table out as fixed-width grid pages and draws one page into a drawing list.
 * layOutDocument derives the rows per page and the page size from the total column width.
 * encodeDocState and decodeDocState carry that layout between page requests as six 32-bit values.
 * drawGridPage builds a GridPageDrawer, which writes the page's non-blank values as text. It then
 * draws the grey header and row-number cells and the grid lines over as many rows as were read,
 * and ends the list.
 */
#include "grid_page.h"

#include <string>

#include "drawing_list_builder.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/platform/gdi.h"

namespace quorlin::dbf {

namespace {

constexpr char FONT_FACE[] = "Courier New";

// The font height is the row height. Courier New is fixed-pitch, so positions computed as
// charWidth times a character count line up with the text.
LOGFONTA pageFont(int32_t rowHeight) {
  LOGFONTA font{};
  font.lfHeight = rowHeight;
  font.lfWeight = FW_NORMAL;
  font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  // Checks at compile time that the face name, with its NUL, fits lfFaceName.
  static_assert(sizeof FONT_FACE <= sizeof font.lfFaceName);
  std::copy(std::begin(FONT_FACE), std::end(FONT_FACE), font.lfFaceName);
  return font;
}

// Draws one page into a list; the per-page values live here for one request.
class GridPageDrawer {
 public:
  GridPageDrawer(DbfTable& table, const DocumentLayout& layout)
      : table_(table), layout_(layout),
        right_(layout.leftMargin() + layout.charWidth * (table.totalColumnWidth() + table.fieldCount())) {}

  Expected<UniqueGlobal> draw(uint32_t pageIndex) {
    // A failed first allocation is reported before any command is added.
    if (!list_.ok()) return fail(ErrorKind::OutOfMemory, "cannot allocate the drawing list");
    list_.header(layout_.pageWidth, layout_.pageHeight);
    list_.font(pageFont(layout_.rowHeight));
    // Computed in 64 bits so a large page index times the rows per page cannot wrap.
    const uint64_t first = uint64_t{pageIndex} * static_cast<uint32_t>(layout_.rowsPerPage);
    // Values come first because the number of rows actually read sets the grid's height, so a
    // short last page gets only its own rows.
    const int32_t rows = drawValues(first);
    drawGrid(first, rows);
    list_.end();
    UniqueGlobal finished = list_.finish();
    // An empty result means some add could not grow the list.
    if (!finished) return fail(ErrorKind::OutOfMemory, "the drawing list cannot grow");
    return finished;
  }

 private:
  int32_t rowStep() const { return layout_.rowHeight + 2; }

  int32_t drawValues(uint64_t first) {
    const auto& fields = table_.fields();
    const auto& starts = table_.columnStarts();
    const uint32_t rows = table_.forEachRecord(
        first, static_cast<uint32_t>(layout_.rowsPerPage), [&](uint32_t index, std::span<const uint8_t> record) {
          // Record index 0 sits one row step below the top margin, less one unit.
          const int32_t y = rowStep() * static_cast<int32_t>(index + 1) + layout_.topMargin() - 1;
          // The fields' lengths add up to the record length minus the flag byte, so each subspan
          // stays inside the record.
          size_t at = 1;  // after the flag byte
          for (size_t f = 0; f < fields.size(); ++f) {
            const std::string text = dbfValueText(fields[f], record.subspan(at, fields[f].length));
            at += fields[f].length;
            // Blankness is tested on the untrimmed text; only non-blank values are trimmed and
            // drawn.
            if (isBlankValue(text, fields[f].length)) continue;
            list_.text(layout_.leftMargin() + layout_.charWidth * starts[f], y, trimTrailing(text));
          }
        });
    return static_cast<int32_t>(rows);
  }

  void drawGrid(uint64_t first, int32_t rows) {
    const int32_t top = layout_.topMargin();
    const int32_t left = layout_.leftMargin();
    // The vertical lines run two units past the last row drawn.
    const int32_t bottom = top + rowStep() * rows + 2;
    const int32_t cellHeight = layout_.rowHeight + 1;

    list_.color(COLOR_LIGHT_GREY);
    // A grey band down the row-number strip, then one across the header row over the full grid
    // width.
    list_.fill(0, top + 2, left, rowStep() * rows);
    list_.fill(0, top - layout_.rowHeight - 1, right_ + 1, layout_.rowHeight + 3);
    list_.color(COLOR_BLACK);
    list_.line(left, top + 2, right_, top + 2);
    // The top-left corner cell has no text.
    raisedCell(0, top - layout_.rowHeight + 1, left - 1, cellHeight, "");

    for (int32_t i = 1; i <= rows; ++i) {
      const int32_t y = top + rowStep() * i;
      list_.line(left, y + 2, right_, y + 2);
      // Row labels count from 1 across the whole table: with 40 rows per page, page 2 starts with
      // first 80 and labels 81 onwards.
      raisedCell(0, y - layout_.rowHeight + 1, left - 1, cellHeight, std::to_string(first + static_cast<uint64_t>(i)));
    }

    const auto& fields = table_.fields();
    for (size_t f = 0; f < fields.size(); ++f) {
      const int32_t x = left + layout_.charWidth * table_.columnStarts()[f];
      list_.line(x, top + 2, x, bottom);
      // The header cell spans the column and its separator, less one unit.
      const int32_t width = (dbfColumnWidth(fields[f]) + 1) * layout_.charWidth - 1;
      raisedCell(x + 1, top - layout_.rowHeight, width, layout_.rowHeight + 2, fields[f].name);
    }
    list_.line(right_, top + 2, right_, bottom);
  }

  // A cell drawn raised: grey face, white top and left edges, black right
  // and bottom edges, and its text centred by character count.
  void raisedCell(int32_t x, int32_t y, int32_t w, int32_t h, std::string_view text) {
    list_.color(COLOR_LIGHT_GREY);
    list_.fill(x + 1, y + 1, w - 2, h - 2);
    list_.color(COLOR_WHITE);
    list_.line(x, y, x + w - 1, y);
    list_.line(x, y, x, y + h - 1);
    list_.color(COLOR_BLACK);
    list_.line(x + w - 1, y, x + w - 1, y + h - 1);
    list_.line(x + w - 1, y + h - 1, x, y + h - 1);
    const int32_t textWidth = static_cast<int32_t>(text.size()) * layout_.charWidth;
    // Centres by character count. For w 50, 3 characters and charWidth 8, the text starts (50 -
    // 24) / 2 + 2 = 15 units in, and its baseline is three units above the cell's bottom.
    list_.text(x + (w - textWidth) / 2 + 2, y + h - 3, text);
  }

  DbfTable& table_;
  const DocumentLayout& layout_;
  const int32_t right_;
  DrawingListBuilder list_;
};

}  // namespace

uint32_t DocumentLayout::pageCount() const {
  // Zero pages when either value is not positive.
  if (rowsPerPage <= 0 || recordCount <= 0) return 0;
  // Rounds up: 95 records at 40 rows per page make 3 pages.
  return static_cast<uint32_t>((recordCount + rowsPerPage - 1) / rowsPerPage);
}

Expected<DocumentLayout> layOutDocument(const DbfTable& table) {
  DocumentLayout layout;
  const int64_t columns = int64_t{table.totalColumnWidth()} + table.fieldCount();
  const int64_t width = columns * DBF_CHAR_WIDTH + 40;
  // Three quarters of nine tenths of the width, in whole units.
  const int64_t usableHeight = 27 * width / 40;
  // If the width were 400, the usable height would be 270 and there would be 260 / 12 = 21 rows,
  // before the cap.
  layout.rowsPerPage = static_cast<int32_t>(std::min<int64_t>((usableHeight - 10) / 12, DBF_MAX_ROWS_PER_PAGE));
  // A very narrow table gives a height too small for one row.
  if (layout.rowsPerPage < 1) return fail(ErrorKind::OverLimit, "the table is too narrow for a page");

  const uint64_t records = table.recordCount();
  if (records == 0) return fail(ErrorKind::Malformed, "the table has no records");
  // Keeps every page's index within DBF_MAX_PAGES pages.
  if (records > uint64_t{DBF_MAX_PAGES} * static_cast<uint32_t>(layout.rowsPerPage))
    return fail(ErrorKind::OverLimit, "the table needs more pages than a page index can reach");
  layout.recordCount = static_cast<int32_t>(records);

  layout.pageWidth = static_cast<int32_t>((columns + 1) * layout.charWidth + layout.leftMargin() + 2);
  layout.pageHeight = (layout.rowHeight + 2) * layout.rowsPerPage + layout.topMargin() + 4;
  return layout;
}

std::array<uint8_t, DOC_STATE_BYTES> encodeDocState(const DocumentLayout& layout) {
  std::array<uint8_t, DOC_STATE_BYTES> bytes{};
  // This order sets the byte offsets 0 to 20 that decodeDocState reads back.
  const int32_t values[] = {layout.recordCount, layout.rowsPerPage, layout.charWidth,
                            layout.rowHeight,   layout.pageWidth,   layout.pageHeight};
  for (size_t i = 0; i < std::size(values); ++i) putU32(&bytes[4 * i], static_cast<uint32_t>(values[i]));
  return bytes;
}

Expected<DocumentLayout> decodeDocState(std::span<const uint8_t> bytes) {
  // Only a block of exactly DOC_STATE_BYTES is read. The range checks that follow refuse values
  // that could not give a page.
  if (bytes.size() != DOC_STATE_BYTES) return fail(ErrorKind::Malformed, "the document state block has the wrong size");
  const ByteReader reader(bytes);
  DocumentLayout layout;
  layout.recordCount = *reader.i32(0);
  layout.rowsPerPage = *reader.i32(4);
  layout.charWidth = *reader.i32(8);
  layout.rowHeight = *reader.i32(12);
  layout.pageWidth = *reader.i32(16);
  layout.pageHeight = *reader.i32(20);
  const auto within = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
  if (!within(layout.rowsPerPage, 1, DBF_MAX_ROWS_PER_PAGE) || !within(layout.charWidth, 1, DBF_MAX_CELL_UNITS) ||
      !within(layout.rowHeight, 1, DBF_MAX_CELL_UNITS) || layout.pageWidth < 1 || layout.pageHeight < 1)
    return fail(ErrorKind::Malformed, "the document state block holds no layout of this plug-in");
  return layout;
}

Expected<UniqueGlobal> drawGridPage(DbfTable& table, const DocumentLayout& layout, uint32_t pageIndex) {
  // A new drawer, and so a new list, is made for each page; draw hands the list over or reports
  // why not.
  return GridPageDrawer(table, layout).draw(pageIndex);
}

}  // namespace quorlin::dbf
