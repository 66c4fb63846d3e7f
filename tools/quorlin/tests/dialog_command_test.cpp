// quorlin dialog: a PNG of the dialog the Qt backend draws, as large as its
// template in the dialog font's units; bad arguments are usage errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorlin/platform/dialog.h"
#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace {

namespace support = quorlin::testing;

// The width and height in a PNG's header; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 24 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), bytes.begin())) return {0, 0};
  const auto big = [&](size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  return {big(16), big(20)};
}

TEST(DialogCommand, SavesEachDialogAtItsTemplatesSizeInPixels) {
#ifdef QUORLIN_NO_QT
  GTEST_SKIP() << "built without Qt 6: no Qt backend to draw the dialogs";
#endif
  support::TempDir dir;
  const quorlin::platform::DialogBaseUnits base = quorlin::platform::dialogBaseUnits("MS Sans Serif", 8);
  ASSERT_GT(base.x, 0);
  struct Case {
    const char* which;
    quorlin::platform::DialogBox units;  // the client area in dialog units
  };
  // The property frame: the 256 x 140 page above a row of buttons 14 high,
  // 7 from the page and from the bottom.
  const Case cases[] = {{"filters", {0, 0, 233, 245}}, {"about", {34, 22, 260, 66}}, {"properties", {0, 0, 256, 168}}};
  const std::string table = support::testDataDir() + "/dbf/dbfread_people.dbf";
  for (const Case& c : cases) {
    const std::string out = dir.file(std::string(c.which) + ".png");
    const auto run = support::runQuorlin(std::string("dialog ") + c.which + " " + table + " -o " + out, dir.path());
    ASSERT_EQ(run.status, 0) << c.which << ": " << run.err;
    const RECT pixels = quorlin::platform::dialogUnitsToPixels(c.units, base);
    const auto [width, height] = pngSize(support::readFileBytes(out));
    EXPECT_EQ(width, static_cast<uint32_t>(pixels.right - pixels.left)) << c.which;
    EXPECT_EQ(height, static_cast<uint32_t>(pixels.bottom - pixels.top)) << c.which;
  }
}

TEST(DialogCommand, BadArgumentsAreUsageErrors) {
  support::TempDir dir;
  for (const char* args : {"dialog", "dialog print -o x.png", "dialog about", "dialog about a b -o x.png"}) {
    const auto run = support::runQuorlin(args, dir.path());
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("usage: quorlin dialog"), std::string::npos) << args;
  }
}

}  // namespace
