// Public tables, read by the plug-in and by dbfread (an independent reader):
// every value and heading drawn must be what dbfread's values show as.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dbf_test_support.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::dbf::test;

// "-" stands for an empty value. Every two hex digits make one byte, and an odd last digit is
// ignored.
std::string fromHex(const std::string& hex) {
  if (hex == "-") return "";
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct Expected {
  std::vector<std::string> headings;
  std::vector<std::string> values;  // "record x text", in drawing order
};

// The script's output holds lines of the form "HEADING hex" or "record x hex". Each value line
// becomes the string "record x text" so it can be compared with the drawn texts.
Expected readByDbfread(const std::string& table, const quorlin::testing::TempDir& dir) {
  const std::string out = dir.file("expected.txt");
  const std::string script = std::string(QUORLIN_DBF_TEST_DIR) + "/dbfread_expected.py";
  // A non-zero exit fails the test, but whatever output exists is still read.
  EXPECT_EQ(quorlin::testing::runCommand("/usr/bin/python3 " + script + " '" + table + "' > '" + out + "'"), 0);
  Expected expected;
  std::ifstream in(out);
  std::string kind;
  while (in >> kind) {
    if (kind == "HEADING") {
      std::string hex;
      in >> hex;
      expected.headings.push_back(fromHex(hex));
    } else {
      std::string record, x, hex;
      in >> record >> x >> hex;
      expected.values.push_back(record + " " + x + " " + fromHex(hex));
    }
  }
  return expected;
}

// Each value TEXT is mapped back to a record number. Row r has y = 21 + 12r, so (y−9)/12 = r+1,
// giving page p, row r the number p×rowsPerPage + r + 1.
TEST(RealTables, EveryDrawnValueAndHeadingIsWhatTheIndependentReaderGives) {
  for (const char* name : {"dbfread_people.dbf", "shapelib_3dpoints.dbf", "pyshp_corrupt_too_long.dbf"}) {
    const std::string path = quorlin::testing::testDataDir() + "/dbf/" + name;
    quorlin::testing::TempDir dir;
    const Expected expected = readByDbfread(path, dir);
    ASSERT_FALSE(expected.headings.empty()) << name;

    Document document(path);
    ASSERT_TRUE(document.info()) << name;
    ASSERT_TRUE(document.page(0)) << name;
    // Word 1 of the state block is rowsPerPage.
    const int32_t rowsPerPage = document.docState()[1];
    std::vector<std::string> drawn;
    for (int32_t p = 0; p < document.request().pageCount; ++p) {
      // Page 0 was already drawn above.
      if (p > 0) {
        ASSERT_TRUE(document.page(static_cast<uint16_t>(p))) << name << " page " << p;
      }
      const ListTexts page = listTexts(document.pageWords(p));
      for (size_t i = 0; i < page.valueCount; ++i) {
        const DrawnText& t = page.texts[i];
        const int32_t record = p * rowsPerPage + (t.y - 9) / 12;
        drawn.push_back(std::to_string(record) + " " + std::to_string(t.x) + " " + t.text);
      }
      std::vector<std::string> names;
      // The headings are the last TEXTs on every page, one per field, so the last headings.size()
      // texts are compared with them.
      for (auto it = page.texts.end() - static_cast<ptrdiff_t>(expected.headings.size()); it != page.texts.end(); ++it)
        names.push_back(it->text);
      EXPECT_EQ(names, expected.headings) << name << " page " << p;
    }
    EXPECT_EQ(drawn, expected.values) << name;
  }
}

// The first table is refused by the header check. The second passes that check but has no field,
// so page 0 refuses it.
TEST(RealTables, TablesThisPluginCannotShowAreRefused) {
  Document foxPro(quorlin::testing::testDataDir() + "/dbf/dbfread_memotest.dbf");
  EXPECT_FALSE(foxPro.info());
  EXPECT_EQ(foxPro.refusal(), ErrorKind::NotOfFormat);
  Document noField(quorlin::testing::testDataDir() + "/dbf/debian_r-cran-sf_storms_xyz.dbf");
  EXPECT_TRUE(noField.info());
  EXPECT_FALSE(noField.page(0));
  EXPECT_EQ(noField.refusal(), ErrorKind::Malformed);
}

}  // namespace
