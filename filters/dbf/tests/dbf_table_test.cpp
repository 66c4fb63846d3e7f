/*
 * Tests how dBase tables are checked, read and turned into display text. Each test builds a table
 * image with the support helpers, writes it into a temporary directory, and then checks it in one
 * of three ways: on raw bytes with isTableHeader, through a Document that calls describeDocument,
 * or through DbfTable::open. The value tests need no file: they pass a field and raw bytes
 * straight to dbfValueText, isBlankValue, trimTrailing and dbfColumnWidth.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dbf_document.h"
#include "dbf_field.h"
#include "dbf_table.h"
#include "dbf_test_support.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::dbf;
using namespace quorlin::dbf::test;

// The smallest valid table: one character field one byte wide and one record. The header tests
// change single bytes of it.
TableContent oneFieldTable() { return makeTable({{"A", 'C', 1}}, {{"x"}}); }

// Each case changes one header byte. The byte check and the file-based info() must give the same
// answer: versions 0x03 and 0x83 pass, bytes 12, 20, 27, 30 and 31 must stay zero, and bytes 28
// and 29 may hold anything.
TEST(DbfHeaderCheck, VersionBitsAndReservedBytesDecide) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    bool passes;
  };
  const Case cases[] = {
      {"version 0x03", 0, 0x03, true},    {"version 0x83", 0, 0x83, true},
      {"version 0x02", 0, 0x02, false},   {"version 0x30", 0, 0x30, false},
      {"byte 12", 12, 1, false},          {"byte 20", 20, 0x80, false},
      {"byte 27", 27, 1, false},          {"byte 28 is free", 28, 0xFF, true},
      {"byte 29 is free", 29, 0x57, true}, {"byte 30", 30, 1, false},
      {"byte 31", 31, 1, false},
  };
  quorlin::testing::TempDir dir;
  for (const Case& c : cases) {
    // The bytes are rebuilt for every case so that only the one byte under test differs from a
    // good header.
    auto bytes = tableBytes(oneFieldTable());
    bytes[c.offset] = c.value;
    quorlin::testing::writeFileBytes(dir.file("t.dbf"), bytes);
    EXPECT_EQ(isTableHeader(bytes), c.passes) << c.what;
    Document document(dir.file("t.dbf"));
    EXPECT_EQ(document.info(), c.passes) << c.what;
  }
}

// On success describeDocument fills the request and clears pageTable and docState. On refusal it
// must leave every byte as it found it.
TEST(DbfHeaderCheck, InfoFillsTheRecordOrLeavesItUntouched) {
  quorlin::testing::TempDir dir;
  const auto bytes = tableBytes(oneFieldTable());
  quorlin::testing::writeFileBytes(dir.file("good.dbf"), bytes);
  Document good(dir.file("good.dbf"));
  good.request().pageTable = 0x1234;  // left over from an earlier file
  ASSERT_TRUE(good.info());
  EXPECT_EQ(good.request().kind, KIND_DOCUMENT);
  EXPECT_STREQ(good.request().formatText, "dBase DBF");
  EXPECT_STREQ(good.request().compressionText, "");
  // The file is 68 bytes: 32 header + 32 descriptor + 1 terminator, then one 2-byte record (flag
  // and value), then the 0x1A end mark.
  EXPECT_EQ(good.request().fileSize, bytes.size());
  EXPECT_EQ(good.request().pageTable, 0u);
  EXPECT_EQ(good.request().docState, 0u);

  auto bad = bytes;
  bad[0] = 0x30;
  quorlin::testing::writeFileBytes(dir.file("bad.dbf"), bad);
  // A wrong version gives NotOfFormat. A missing file and an empty name both give InputOutput.
  const std::pair<std::string, ErrorKind> refused[] = {{dir.file("bad.dbf"), ErrorKind::NotOfFormat},
                                                       {dir.file("missing.dbf"), ErrorKind::InputOutput},
                                                       {std::string(), ErrorKind::InputOutput}};
  for (const auto& [path, kind] : refused) {
    FileRequest request{};
    // Filling the record with 0x5A makes any byte that describeDocument writes show up in the
    // memcmp below.
    std::memset(&request, 0x5A, sizeof request);
    copyText(request.fileName, path.c_str());
    const FileRequest before = request;
    const Status described = describeDocument(request);
    ASSERT_FALSE(described.ok()) << path;
    EXPECT_EQ(described.error().kind, kind) << path;
    EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0) << path;
  }
}

// Header length is 32 + 3×32 + 1 = 129 and record length is 1 + 12 + 8 + 1 = 22. The widths are
// 12, 10 (a date is shown as MM/DD/YYYY) and 2 (the name "OK" is longer than one byte). Each
// column starts one cell past the end of the previous one: 0, 0+12+1 = 13, 13+10+1 = 24.
TEST(DbfTableReading, FieldsRecordLengthAndCountComeFromDescriptorsAndFileSize) {
  quorlin::testing::TempDir dir;
  const TableContent content =
      makeTable({{"NAME", 'C', 12}, {"WHEN", 'D', 8}, {"OK", 'L', 1}}, repeatedRecords(10, 3, "T"));
  quorlin::testing::writeFileBytes(dir.file("t.dbf"), tableBytes(content));  // ends with 0x1A
  auto table = DbfTable::open(dir.file("t.dbf").c_str());
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_EQ(table->headerLength(), 129u);
  ASSERT_EQ(table->fieldCount(), 3);
  EXPECT_EQ(table->fields()[1].name, "WHEN");
  EXPECT_EQ(table->fields()[1].type, 'D');
  EXPECT_EQ(table->recordLength(), 22u);
  EXPECT_EQ(table->recordCount(), 10u);
  EXPECT_EQ(table->totalColumnWidth(), 12 + 10 + 2);
  EXPECT_EQ(table->columnStarts(), (std::vector<int32_t>{0, 13, 24}));
}

// An 11-byte name has no NUL terminator, so the reader must stop before byte 11, which holds the
// type.
TEST(DbfTableReading, ANameFillingAllElevenBytesEndsBeforeTheTypeByte) {
  quorlin::testing::TempDir dir;
  quorlin::testing::writeFileBytes(dir.file("t.dbf"),
                                   tableBytes(makeTable({{"ABCDEFGHIJK", 'N', 3}, {"B  ", 'C', 1}})));
  auto table = DbfTable::open(dir.file("t.dbf").c_str());
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->fields()[0].name, "ABCDEFGHIJK");
  EXPECT_EQ(table->fields()[0].type, 'N');
  EXPECT_EQ(table->fields()[1].name, "B");  // trailing spaces removed
}

// Header length 33 leaves room for no descriptor. Header length 32×11+1 announces ten descriptors,
// but the file is cut to 96 bytes. A 20-byte file is too short to hold the 32-byte header.
TEST(DbfTableReading, StructuralFaultsAreRefused) {
  quorlin::testing::TempDir dir;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorKind kind;
  };
  auto noField = tableBytes(oneFieldTable());
  putU16(&noField[8], 33);
  auto tinyHeader = tableBytes(oneFieldTable());
  putU16(&tinyHeader[8], 5);
  TableContent tenFields = oneFieldTable();
  tenFields.headerLength = 32 * 11 + 1;
  auto missingDescriptors = tableBytes(tenFields);
  missingDescriptors.resize(32 * 3);
  const Case cases[] = {
      {"header length 33: no field", noField, ErrorKind::Malformed},
      {"header length 5", tinyHeader, ErrorKind::Malformed},
      {"ten descriptors announced, two in the file", missingDescriptors, ErrorKind::CutShort},
      {"shorter than a header", std::vector<uint8_t>(20, 0x03), ErrorKind::NotOfFormat},
  };
  for (const Case& c : cases) {
    quorlin::testing::writeFileBytes(dir.file("t.dbf"), c.bytes);
    const auto table = DbfTable::open(dir.file("t.dbf").c_str());
    ASSERT_FALSE(table.ok()) << c.what;
    EXPECT_EQ(table.error().kind, c.kind) << c.what;
  }
}

// The 2-byte tail is shorter than the 4-byte record, so the count stays at 9. forEachRecord(6, 5)
// asks for five records but gets only indices 6, 7 and 8. record[1] is the first value byte, after
// the deletion flag.
TEST(DbfTableReading, RecordsOfAStretchAreReadFromTheirOffsetAndStopAtAPartialRecord) {
  quorlin::testing::TempDir dir;
  TableContent content = makeTable({{"N", 'C', 3}});
  content.tail = {'7', '7'};  // a partial record after the last
  for (int i = 1; i <= 9; ++i) content.records.push_back({std::to_string(i)});
  quorlin::testing::writeFileBytes(dir.file("t.dbf"), tableBytes(content));
  auto table = DbfTable::open(dir.file("t.dbf").c_str());
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->recordCount(), 9u);
  std::string seen;
  const uint32_t read = table->forEachRecord(6, 5, [&](uint32_t, std::span<const uint8_t> record) {
    seen += static_cast<char>(record[1]);
  });
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(seen, "789");
  // Starting at the record count reads nothing.
  EXPECT_EQ(table->forEachRecord(9, 5, [](uint32_t, std::span<const uint8_t>) {}), 0u);
}

// The view is built from size(), so NUL bytes inside the string are kept.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// C values end at the first NUL. D turns YYYYMMDD into MM/DD/YYYY and gives nothing when shorter
// than 8 bytes. L shows T for T or t and F for anything else. M always shows the same memo text.
// An unknown type shows UNKNOWN.
TEST(DbfValueText, EachTypeShowsItsTextAndBlanksAndTrimmingFollowTheRules) {
  struct Case {
    char type;
    std::string raw;
    std::string text;
    bool blank;
    std::string drawn;
  };
  const Case cases[] = {
      {'C', "  AB  ", "  AB  ", false, "  AB"},
      {'C', "      ", "      ", true, ""},
      {'C', std::string("AB\0CD", 5), "AB", false, "AB"},
      {'C', std::string("\0XYZ", 4), "", true, ""},
      {'N', "  12.50", "  12.50", false, "  12.50"},
      {'D', "19990315", "03/15/1999", false, "03/15/1999"},
      {'D', "        ", "  /  /    ", false, "  /  /"},
      {'D', "1999", "", true, ""},  // a short date shows nothing of other fields
      {'L', "T", "T", false, "T"},
      {'L', "t", "T", false, "T"},
      {'L', "Y", "F", false, "F"},
      {'L', "?", "F", false, "F"},
      {'M', "      1234", "  <MEMO>  ", false, "  <MEMO>"},
      {'M', "7", "  <MEMO>  ", true, ""},  // one character of the text tested: a space
      {'F', "1.5", "UNKNOWN", false, "UNKNOWN"},
      {'C', "", "", true, ""},
  };
  for (const Case& c : cases) {
    // The field length equals the raw size, so isBlankValue tests exactly that many leading
    // characters of the text: for the 1-byte memo only its leading space, which makes it blank.
    const DbfField field{"F", c.type, static_cast<uint8_t>(c.raw.size())};
    const std::string text = dbfValueText(field, bytesOf(c.raw));
    EXPECT_EQ(text, c.text) << c.type << " [" << c.raw << "]";
    EXPECT_EQ(isBlankValue(text, field.length), c.blank) << c.type << " [" << c.raw << "]";
    // Trimming is checked only for values that are drawn, that is, not blank.
    if (!c.blank) {
      EXPECT_EQ(trimTrailing(text), c.drawn) << c.type << " [" << c.raw << "]";
    }
  }
  // A length of 0 tests no characters at all, so even non-space text counts as blank.
  EXPECT_TRUE(isBlankValue("UNKNOWN", 0));
}

// Each case takes the larger of the name length and the shown width: "ABCD" beats 2, a D8 shows
// 10, "DATEFIELD" beats 6, and "LONGNAME" loses to 10.
TEST(DbfValueText, ColumnWidthIsTheLongerOfNameAndValue) {
  struct Case {
    DbfField field;
    int32_t width;
  };
  const Case cases[] = {
      {{"ABCD", 'C', 2}, 4},       {{"D", 'D', 8}, 10},  {{"DATEFIELD", 'D', 6}, 9},
      {{"N", 'N', 12}, 12},        {{"", 'C', 0}, 0},    {{"LONGNAME", 'M', 10}, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(dbfColumnWidth(c.field), c.width) << c.field.name;
}

}  // namespace
