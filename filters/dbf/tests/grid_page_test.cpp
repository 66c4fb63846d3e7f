/*
 * Tests page layout and drawing through Document::page. Page 0 lays out the whole document and
 * stores the state block and page table; later pages read that state back and draw only their own
 * records. The tests check the layout numbers, the exact listing of a small page, later and very
 * late pages, list growth across many steps, and refusals that must leave the request as it was.
 */
#include <gtest/gtest.h>

#include "dbf_test_support.h"
#include "drawing_list_builder.h"
#include "grid_page.h"
#include "quorlin/filters/drawing_list.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::dbf;
using namespace quorlin::dbf::test;

// Each write gets a new file name (t1.dbf, t2.dbf, …), so every case has its own file.
class GridPageTest : public ::testing::Test {
 protected:
  std::string write(const TableContent& content) {
    std::string name = "t";
    name += std::to_string(++files_);
    const std::string path = dir_.file(name + ".dbf");
    quorlin::testing::writeFileBytes(path, tableBytes(content));
    return path;
  }
  quorlin::testing::TempDir dir_;
  int files_ = 0;
};

// The widths fit W = (total width + field count + 5)×8 and page width = W+2: one field of width 1
// gives 7×8 = 56 and 58. The height is 12 per row + 14: with 2 rows, 24 + 14 = 38. Rows stop at
// 250, and pages = ceil(records / rows): 3/2 → 2 and 251/250 → 2.
TEST_F(GridPageTest, PageZeroLaysOutTheDocumentFromTheTotalColumnWidth) {
  struct Case {
    const char* what;
    std::vector<FieldDef> fields;
    size_t records;
    int32_t rowsPerPage, pageWidth, pageHeight, pages;
  };
  const Case cases[] = {
      {"one field one wide: W 56", {{"A", 'C', 1}}, 3, 2, 58, 38, 2},
      {"columns and fields 200: W 1640", {{"A", 'C', 99}, {"B", 'C', 99}}, 91, 91, 1642, 1106, 1},
      {"W 8040 is capped at 250 rows", {{"A", 'C', 249}, {"B", 'C', 249}, {"C", 'C', 249}, {"D", 'C', 249}},
       251, 250, 8042, 3014, 2},
      {"10 records at 4 a page", {{"V", 'C', 5}}, 10, 4, 90, 62, 3},
  };
  for (const Case& c : cases) {
    Document document(write(makeTable(c.fields, repeatedRecords(c.records, c.fields.size(), "x"))));
    ASSERT_TRUE(document.page(0)) << c.what;
    ASSERT_EQ(document.request().pageCount, c.pages) << c.what;
    // Fixed order of the state block; 8 and 10 are the character width and row height.
    EXPECT_EQ(document.docState(),
              (std::vector<int32_t>{static_cast<int32_t>(c.records), c.rowsPerPage, 8, 10, c.pageWidth, c.pageHeight}))
        << c.what;
    for (int32_t p = 0; p < c.pages; ++p) {
      EXPECT_EQ(document.entry(p).width, c.pageWidth) << c.what;
      EXPECT_EQ(document.entry(p).height, c.pageHeight) << c.what;
    }
    // Only page 0 has been drawn, so the last page has an image only when it is page 0.
    EXPECT_NE(document.entry(0).image, 0u);
    EXPECT_EQ(document.entry(c.pages - 1).image, c.pages == 1 ? document.entry(0).image : 0u) << c.what;
  }
}

TEST_F(GridPageTest, ASmallPageDrawsValuesThenTheGridInOrder) {
  Document document(write(makeTable({{"NAME", 'C', 4}, {"D", 'D', 8}}, {{"AB", "19990315"}, {"    ", "        "}})));
  ASSERT_TRUE(document.page(0));
  // Checked by hand: W 168 gives 8 rows; right edge 32 + 8 × 16 = 160; two rows.
  const std::string expected =
      "HEADER 12 0 0 170 110 1 0\n"
      "FONT \"Courier New\" 10 400\n"
      "TEXT 32 21 \"AB\"\n"
      "TEXT 72 21 \"03/15/1999\"\n"
      "TEXT 72 33 \"  /  /\"\n"
      "COLOR 0xC0C0C0\n"
      "FILL 0 12 32 24\n"
      "FILL 0 -1 161 13\n"
      "COLOR 0x000000\n"
      "LINE 32 12 160 12\n"
      // corner cell
      "COLOR 0xC0C0C0\nFILL 1 2 29 9\nCOLOR 0xFFFFFF\nLINE 0 1 30 1\nLINE 0 1 0 11\n"
      "COLOR 0x000000\nLINE 30 1 30 11\nLINE 30 11 0 11\nTEXT 17 9 \"\"\n"
      // row 1
      "LINE 32 24 160 24\n"
      "COLOR 0xC0C0C0\nFILL 1 14 29 9\nCOLOR 0xFFFFFF\nLINE 0 13 30 13\nLINE 0 13 0 23\n"
      "COLOR 0x000000\nLINE 30 13 30 23\nLINE 30 23 0 23\nTEXT 13 21 \"1\"\n"
      // row 2
      "LINE 32 36 160 36\n"
      "COLOR 0xC0C0C0\nFILL 1 26 29 9\nCOLOR 0xFFFFFF\nLINE 0 25 30 25\nLINE 0 25 0 35\n"
      "COLOR 0x000000\nLINE 30 25 30 35\nLINE 30 35 0 35\nTEXT 13 33 \"2\"\n"
      // field NAME
      "LINE 32 12 32 36\n"
      "COLOR 0xC0C0C0\nFILL 34 1 37 10\nCOLOR 0xFFFFFF\nLINE 33 0 71 0\nLINE 33 0 33 11\n"
      "COLOR 0x000000\nLINE 71 0 71 11\nLINE 71 11 33 11\nTEXT 38 9 \"NAME\"\n"
      // field D
      "LINE 72 12 72 36\n"
      "COLOR 0xC0C0C0\nFILL 74 1 85 10\nCOLOR 0xFFFFFF\nLINE 73 0 159 0\nLINE 73 0 73 11\n"
      "COLOR 0x000000\nLINE 159 0 159 11\nLINE 159 11 73 11\nTEXT 114 9 \"D\"\n"
      "LINE 160 12 160 36\n"
      "END\n";
  // Values come first, at their column rules; the second record has a blank NAME, which draws
  // nothing. Then come the grey number and heading bands, the rules at y 12, 24 and 36, one raised
  // number cell per row, and the vertical rules at x 32, 72 and 160. The corner cell's text is
  // empty, and the last heading cell reaches the right edge.
  EXPECT_EQ(document.pageText(0), expected);

  const auto words = document.pageWords(0);
  // The whole list fits in a single step of the block.
  EXPECT_EQ(words.size(), DRAWING_LIST_STEP_WORDS);
  // The font's LOGFONTA: height 10, weight 400, output precision 7, the face NUL-filled.
  const std::vector<uint32_t> font(words.begin() + 8, words.begin() + 24);
  // HEADER takes words 0–7 (the command and 7 operands), so FONT is followed by its 15 operand
  // words at 8–23.
  EXPECT_EQ(font, (std::vector<uint32_t>{CMD_FONT, 10, 0, 0, 0, 400, 0, 7, 0x72756F43, 0x20726569, 0x0077654E, 0, 0,
                                         0, 0, 0}));
}

// Ten records at 4 a page: page 2 holds records 9 and 10 in two rows but keeps the full layout
// height of 62. Page 1 is skipped and keeps a zero image.
TEST_F(GridPageTest, LaterPagesShowTheirOwnRecordsOnAPageOfFullHeight) {
  TableContent content = makeTable({{"V", 'C', 5}});
  for (int i = 1; i <= 10; ++i) {
    std::string value = "r";
    value += std::to_string(i);
    content.records.push_back({value});
  }
  Document document(write(content));
  ASSERT_TRUE(document.page(0));
  ASSERT_TRUE(document.page(2));
  EXPECT_EQ(document.entry(1).image, 0u);
  const std::string text = document.pageText(2);
  EXPECT_EQ(text.substr(0, text.find("COLOR")),
            "HEADER 12 0 0 90 62 1 0\nFONT \"Courier New\" 10 400\nTEXT 32 21 \"r9\"\nTEXT 32 33 \"r10\"\n");
  EXPECT_NE(text.find("FILL 0 12 32 24\n"), std::string::npos);  // the number band of two rows
  EXPECT_NE(text.find("TEXT 13 21 \"9\"\n"), std::string::npos);
  EXPECT_NE(text.find("TEXT 9 33 \"10\"\n"), std::string::npos);
  EXPECT_EQ(text.find("TEXT 13 45"), std::string::npos);  // no third row
}

// 10000 records at 4 a page make 2500 pages; page 2499 holds records 9997–10000. A 5-wide value
// fills its column and starts at the rule x 32. The number "10000" starts at -2, left of the
// cell's 0 edge.
TEST_F(GridPageTest, AFullWidthValueStartsOnItsRuleAndAFiveDigitNumberLeftOfTheCell) {
  Document document(write(makeTable({{"V", 'C', 5}}, repeatedRecords(10000, 1, "ABCDE"))));
  ASSERT_TRUE(document.page(0));
  ASSERT_EQ(document.request().pageCount, 2500);
  ASSERT_TRUE(document.page(2499));
  const ListTexts page = listTexts(document.pageWords(2499));
  ASSERT_EQ(page.valueCount, 4u);
  EXPECT_EQ(page.texts[0].x, 32);  // the column's left rule, x_f
  // The last TEXT is the heading "V", so the one before it is the last row's number.
  const DrawnText& lastNumber = page.texts[page.texts.size() - 2];
  EXPECT_EQ(lastNumber.text, "10000");
  EXPECT_EQ(lastNumber.x, -2);
}

// 1000 values of 249 characters push the list past 8 steps. Its size must still be a whole number
// of steps, and it must end with the last heading.
TEST_F(GridPageTest, AListGrowsInWholeStepsAndStaysComplete) {
  const std::string value(249, 'w');
  Document document(write(makeTable({{"A", 'C', 249}, {"B", 'C', 249}, {"C", 'C', 249}, {"D", 'C', 249}},
                                     repeatedRecords(250, 4, value))));
  ASSERT_TRUE(document.page(0));
  const auto words = document.pageWords(0);
  EXPECT_EQ(words.size() % DRAWING_LIST_STEP_WORDS, 0u);
  EXPECT_GT(words.size(), 8u * DRAWING_LIST_STEP_WORDS);
  const ListTexts page = listTexts(words);
  EXPECT_EQ(page.valueCount, 1000u);
  EXPECT_EQ(page.texts.back().text, "D");
  EXPECT_EQ(document.pageText(0).find("ERROR"), std::string::npos);
}

// Page 1 before page 0 finds no page table or state (Malformed). Indexes at or past the 3 pages
// give OverLimit. A 4-page count over a 3-entry table, a 32-byte state block, and rowsPerPage 0
// are all Malformed.
TEST_F(GridPageTest, RequestsOutsideTheLayoutAreRefusedAndTouchNothing) {
  const TableContent content = makeTable({{"V", 'C', 5}}, repeatedRecords(10, 1, "v"));
  const std::string path = write(content);

  Document noPageZero(path);
  ASSERT_TRUE(noPageZero.info());
  EXPECT_FALSE(noPageZero.page(1));
  EXPECT_EQ(noPageZero.refusal(), ErrorKind::Malformed);

  Document document(path);
  ASSERT_TRUE(document.page(0));
  for (uint16_t index : {uint16_t{3}, uint16_t{65535}}) {
    EXPECT_FALSE(document.page(index)) << index;
    EXPECT_EQ(document.refusal(), ErrorKind::OverLimit) << index;
  }

  // A page count larger than the page table it names.
  document.request().pageCount = 4;
  EXPECT_FALSE(document.page(3));
  EXPECT_EQ(document.refusal(), ErrorKind::Malformed);
  // Restored so the next checks fail only on the state block.
  document.request().pageCount = 3;

  // A state block that is not this plug-in's.
  const HGLOBAL state = document.request().docState;
  UniqueGlobal foreign = allocateGlobal(32, true);
  document.request().docState = foreign.get();
  EXPECT_FALSE(document.page(1));
  EXPECT_EQ(document.refusal(), ErrorKind::Malformed);
  // The real block is put back so the destructor frees it; the foreign block is freed by its own
  // owner.
  document.request().docState = state;
  {
    GlobalLockGuard lock(state);
    // Byte 4 is the low byte of rowsPerPage. Its value here is 4, so clearing this byte makes it
    // 0.
    lock.data()[4] = 0;  // rowsPerPage 0
  }
  EXPECT_FALSE(document.page(1));
  EXPECT_EQ(document.refusal(), ErrorKind::Malformed);
}

// A failed page 0 must set pageCount to 0 and leave neither a page table nor a state block.
TEST_F(GridPageTest, PageZeroOfAnUnshowableTableFailsAndLeavesNoBlocks) {
  struct Case {
    const char* what;
    TableContent content;
    ErrorKind kind;
  };
  // With header length 33 the descriptor is cut away, so info() still passes but there is no field
  // to draw.
  TableContent noField = makeTable({}, repeatedRecords(3, 0, ""));
  noField.headerLength = 33;
  const Case cases[] = {
      {"no records", makeTable({{"V", 'C', 5}}), ErrorKind::Malformed},
      {"no field", noField, ErrorKind::Malformed},
      {"more pages than an index reaches", makeTable({{"", 'C', 0}}, repeatedRecords(65537, 1, "")),
       ErrorKind::OverLimit},
  };
  for (const Case& c : cases) {
    Document document(write(c.content));
    ASSERT_TRUE(document.info()) << c.what;
    // Set to 99 so that the reset to 0 can be seen.
    document.request().pageCount = 99;
    EXPECT_FALSE(document.page(0)) << c.what;
    EXPECT_EQ(document.refusal(), c.kind) << c.what;
    EXPECT_EQ(document.request().pageCount, 0) << c.what;
    EXPECT_EQ(document.request().pageTable, 0u) << c.what;
    EXPECT_EQ(document.request().docState, 0u) << c.what;
  }
}

}  // namespace
