// Hand-made codings of what libtiff never writes, checked against the runs
// the decoding rules give, by both the decoder and the plain reference.
#include <gtest/gtest.h>

#include <string>

#include "g4_test_support.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using quorlin::g4test::RunLines;

// One hand-coded tile: its size, its bits as text, and the black runs each line must give, each
// run as start and end with the end not included. For example, white 3 then black 5 gives {3, 8}.
struct Case {
  const char* name;
  int32_t width;
  int32_t height;
  std::string bits;  // followed by 1 bits (V0 codes) without end
  RunLines expected;
};

// Codes used below: horizontal 001; white 0: 00110101, 1: 000111, 2: 0111,
// 3: 1000, 5: 1100, 12: 001000, 15: 110101, 64: 11011; black 1: 010, 2: 11,
// 3: 10, 4: 011, 5: 0011.
const std::string H_W3_B5 = "001 1000 0011 ";  // changes 3, 8
// Eleven 0 bits: read as a mode code, this ends the line with the changes it has so far.
const std::string EOL = "00000000000 ";
// Each 1 bit reads as a V0 code, so after a bad code the 30 mode codes read in search of an
// end-of-line find none.
const std::string NO_END = std::string(31, '1');  // 30 mode codes without an end-of-line

// Trace of "make-up codes add up": 001 is horizontal, 11011 is white 64 and 1000 is white 3, so a0
// = 67; then 0011 is black 5, giving the run {67, 72} on a 100-pixel line. In the pass-mode case,
// 0001 moves a0 from -1 to b2 = 8 on the reference {3, 8}, and white 2 and black 3 then give {10,
// 13}.
const Case CASES[] = {
    {"V0 over a white line gives white lines", 16, 3, "1 1 1", {{}, {}, {}}},
    {"a line repeats where the data end", 16, 3, H_W3_B5 + "1", {{{3, 8}}, {{3, 8}}, {{3, 8}}}},
    {"a black run reaching the right edge ends at the width", 16, 1, "001 001000 011", {{{12, 16}}}},
    {"a black run starting at the last pixel is kept", 16, 1, "001 110101 010", {{{15, 16}}}},
    {"make-up codes add up", 100, 1, "001 11011 1000 0011 1", {{{67, 72}}}},
    {"pass mode moves a0 to b2 without a change", 16, 2,
     H_W3_B5 + "1  0001 001 0111 10 1", {{{3, 8}}, {{10, 13}}}},
    {"end-of-line code as a mode ends the line", 16, 1, "001 1000 0011 " + EOL, {{{3, 8}}}},
    {"end-of-line inside a run gives 0 and ends the line after the mode", 16, 2,
     "001 000000000001 0011  001 1000 0011 1", {{{0, 5}}, {{3, 8}}}},
    {"twelve 0 bits in a run skip through the next 1 bit", 16, 2,
     "001 000000000000 0001 0011  001 1000 0011 1", {{{0, 5}}, {{3, 8}}}},
    {"000000001111 in a run gives 0 without ending the line", 16, 1,
     "001 000000001111 0011 001 0111 11 1", {{{0, 5}, {7, 9}}}},
    {"a run code that matches nothing drops make-up lengths", 16, 1,
     "001 11011 000000000010 0011 1", {{{0, 5}}}},
    {"an invalid code then an end-of-line within 30 codes keeps the changes", 16, 2,
     "001 1000 0011 00000010 1 1 1 " + EOL + "1", {{{3, 8}}, {{3, 8}}}},
    {"an invalid code without an end-of-line makes the rest of the tile white", 16, 3,
     H_W3_B5 + "1  00000001 " + NO_END, {{{3, 8}}, {}, {}}},
    {"a vertical code left of a0 is invalid", 16, 2,
     "001 1000 010 1  1 0000010 " + EOL, {{{3, 4}}, {{3, 16}}}},
    {"a vertical code left of the line start is invalid", 16, 2,
     "001 00110101 11 1  010 " + NO_END, {{{0, 2}}, {}}},
    {"uncompressed mode at the left edge starts with a black pixel", 16, 1,
     "0000001111 1 0000001", {{{0, 1}}}},
    {"uncompressed mode ending on white pixels leaves black to the edge", 16, 1,
     "0000001111 01 000001 0000001", {{{1, 2}, {7, 16}}}},
    {"uncompressed mode ends at the right edge", 8, 2,
     "0000001111 00001 001", {{{4, 5}, {7, 8}}, {{4, 5}, {7, 8}}}},
};

// gtest calls this to print a parameter in failure messages, so a failing case shows its name
// rather than the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HandMadeCoding : public ::testing::TestWithParam<Case> {};

TEST_P(HandMadeCoding, GivesTheRunsOfTheRules) {
  const Case& c = GetParam();
  // The same bit text is packed in each byte order, so each decoder must undo the order and give
  // the same runs both times.
  for (BitOrder order : {BitOrder::MostSignificantFirst, BitOrder::LeastSignificantFirst}) {
    const auto bytes = g4test::bitsToBytes(c.bits, order);
    // Both decoders are held to the hand-worked runs, not only to each other, so a fault shared by
    // both is still caught.
    EXPECT_EQ(g4test::decodeTile(bytes, c.width, c.height, order), c.expected) << c.name;
    EXPECT_EQ(g4test::referenceDecode(bytes, c.width, c.height, order), c.expected) << c.name;
  }
}

// gtest accepts only letters, digits and underscores in test names, and the case names have
// spaces, so the generated names use the index.
INSTANTIATE_TEST_SUITE_P(Cases, HandMadeCoding, ::testing::ValuesIn(CASES),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// Line 0 puts a change at every pixel from 1; line 1 then piles changes up at
// pixel 5 with VL1, VL2 pairs, each a1 = a0, so the line never ends by itself.
std::string zeroLengthChanges(int pairs) {
  std::string bits = "0000001111 " ;
  for (int k = 0; k < 32; ++k) bits += "01";  // uncompressed: one white, one black
  bits += " 1 1 1 1 1 ";
  for (int k = 0; k < pairs; ++k) bits += "010 000010 ";
  return bits;
}

TEST(G4TileDecoder, ZeroLengthChangesLeaveNoEmptyRuns) {
  const auto bytes = g4test::bitsToBytes(zeroLengthChanges(100) + EOL);
  const RunLines lines = g4test::decodeTile(bytes, 64, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 32u);
  EXPECT_EQ(lines[1], (std::vector<g4test::Run>{{1, 2}, {3, 4}, {5, 64}}));
  EXPECT_EQ(g4test::referenceDecode(bytes, 64, 2, BitOrder::MostSignificantFirst), lines);
}

TEST(G4TileDecoder, LineWithMoreChangesThanTheListHoldsFailsTheTile) {
  const auto bytes = g4test::bitsToBytes(zeroLengthChanges(G4_LINE_LIST_ENTRIES / 2) + EOL);
  const RunLines lines = g4test::decodeTile(bytes, 64, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 32u);
  EXPECT_TRUE(lines[1].empty());
  EXPECT_TRUE(lines[2].empty());
  EXPECT_EQ(g4test::referenceDecode(bytes, 64, 3, BitOrder::MostSignificantFirst), lines);
}

TEST(G4TileDecoder, VerticalCodesOffsetFromB1) {
  // Line 0: black 8..12; line 1: a1 = b1 + offset, then V0 to b1 = 12.
  const std::pair<const char*, int> codes[] = {{"0000010", -3}, {"000010", -2}, {"010", -1},
                                               {"1", 0},        {"011", 1},     {"000011", 2},
                                               {"0000011", 3}};
  for (const auto& [code, offset] : codes) {
    const auto bytes = g4test::bitsToBytes(std::string("001 10011 011 1 ") + code + " 1 1");
    const RunLines lines = g4test::decodeTile(bytes, 16, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], (std::vector<g4test::Run>{{8 + offset, 12}})) << code;
  }
}

TEST(G4TileDecoder, RefusesSizesOutsideItsLimits) {
  // A single 1 bit, followed by the padding that reads past the end, decodes to lines of V0 codes,
  // which are white lines.
  const auto bytes = g4test::bitsToBytes("1");
  for (const auto& [width, height] : {std::pair{0, 1}, {-1, 1}, {G4_MAX_TILE_WIDTH + 1, 1},
                                      {16, 0}, {16, -5}, {16, G4_MAX_TILE_HEIGHT + 1}}) {
    // A result of 0 is the refusal, whether the width or the height is zero, negative, or one past
    // its limit.
    EXPECT_EQ(DecodeG4TileBytes(bytes, width, height, BitOrder::MostSignificantFirst), 0u)
        << width << " x " << height;
  }
  // The widest allowed width still decodes, to two empty lines.
  EXPECT_EQ(g4test::decodeTile(bytes, G4_MAX_TILE_WIDTH, 2), RunLines(2));
}

// A picture whose records need a 2050th run block gives up cleanly.
TEST(G4TileDecoder, TileTooLargeForARunImageIsGivenUp) {
  std::string line;
  // Each horizontal code is white 1 and black 1, so G4_MAX_TILE_WIDTH / 2 of them fill one line
  // with one-pixel black runs. Past the end of the data, V0 codes repeat that line on every line
  // below.
  for (int k = 0; k < G4_MAX_TILE_WIDTH / 2; ++k) line += "001 000111 010 ";  // white 1, black 1
  const auto bytes = g4test::bitsToBytes(line);
  // Each line of 4748 runs takes 9497 words: three lines to a block.
  EXPECT_EQ(DecodeG4TileBytes(bytes, G4_MAX_TILE_WIDTH, 3 * 2050, BitOrder::MostSignificantFirst),
            0u);
  // Four such lines fit, and the last one, made by V0 repeats, must still hold every run.
  const RunLines few = g4test::decodeTile(bytes, G4_MAX_TILE_WIDTH, 4);
  ASSERT_EQ(few.size(), 4u);
  EXPECT_EQ(few[3].size(), size_t(G4_MAX_TILE_WIDTH / 2));
}

// The file form reads from the current position in pieces and sees 0xFF
// bytes past the end, like the bytes form.
TEST(G4TileDecoder, ReadsATileFromTheFilePosition) {
  const g4test::Picture picture = g4test::noisePicture(1500, 300, 7, 5);
  const auto coded = g4test::encodeWithLibtiff(picture, BitOrder::MostSignificantFirst);
  // The tile must span more than two input pieces so that reading crosses piece boundaries.
  ASSERT_GT(coded.size(), 2 * G4_INPUT_PIECE_BYTES);
  // 100 zero bytes come before the tile, and the file pointer is set to 100, so the decoder has to
  // begin at the current position and not at the start of the file.
  const size_t kept = coded.size() * 2 / 3;  // the file ends inside the tile
  std::vector<uint8_t> file(100 + kept, 0x00);
  std::copy_n(coded.begin(), kept, file.begin() + 100);
  quorlin::testing::TempDir dir;
  const std::string path = dir.file("tile.bin");
  quorlin::testing::writeFileBytes(path, file);

  UniqueFile handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0));
  ASSERT_TRUE(handle);
  ASSERT_NE(SetFilePointer(handle.get(), 100, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  const HGLOBAL image = DecodeG4Tile(handle.get(), 1500, 300, BitOrder::MostSignificantFirst);
  const RunLines fromFile = g4test::takeRunImage(image, 1500, 300);
  const std::span<const uint8_t> truncated(coded.data(), kept);
  // The truncated bytes, decoded in memory with 0xFF past their end, must give the same lines as
  // the file that stops at the same byte.
  EXPECT_EQ(fromFile, g4test::decodeTile(truncated, 1500, 300));
  EXPECT_EQ(fromFile, g4test::referenceDecode(truncated, 1500, 300, BitOrder::MostSignificantFirst));
  const RunLines whole = g4test::runsOf(picture);
  // The test relies on the first 50 lines being coded before the cut, so those lines must match
  // the picture itself.
  EXPECT_EQ(RunLines(fromFile.begin(), fromFile.begin() + 50), RunLines(whole.begin(), whole.begin() + 50));
}

// The line form hands each line's change list to the caller.
TEST(G4TileDecoder, LineFormGivesTheSameLinesAndStopsWhenRefused) {
  struct Collect final : G4LineSink {
    RunLines lines;
    std::vector<uint32_t> entries;
    size_t limit = SIZE_MAX;
    // Refuses once limit lines are held; otherwise it records the line's black runs on a 16-pixel
    // width and the length of its change list.
    bool acceptLine(std::span<const int32_t> changes) override {
      if (lines.size() == limit) return false;
      auto& line = lines.emplace_back();
      forEachBlackRun(changes, 16, [&](int32_t start, int32_t end) { line.push_back({start, end}); });
      entries.push_back(static_cast<uint32_t>(changes.size()));
      return true;
    }
  };
  const auto bytes = g4test::bitsToBytes(H_W3_B5 + "1 1 0000001111 1 0000001 00000001" + NO_END);
  Collect all;
  G4MemorySource source(bytes);
  ASSERT_TRUE(DecodeG4TileLines(source, 16, 4, BitOrder::MostSignificantFirst, all));
  EXPECT_EQ(all.lines, g4test::decodeTile(bytes, 16, 4));
  EXPECT_EQ(all.entries, (std::vector<uint32_t>{6, 5, 3, 3}));

  Collect refusing;
  refusing.limit = 2;
  G4MemorySource again(bytes);
  // A sink that refuses makes the whole call fail, after exactly the lines it accepted.
  EXPECT_FALSE(DecodeG4TileLines(again, 16, 4, BitOrder::MostSignificantFirst, refusing));
  EXPECT_EQ(refusing.lines.size(), 2u);
}

// The line form tells what was damaged in a tile that still decodes: the
// first line that read past the end of the data, and the first line that
// could not be decoded, for the reason it could not.
TEST(G4TileDecoder, LineFormTellsWhereTheDataEndedAndWhichLineFailed) {
  struct Ignore final : G4LineSink {
    bool acceptLine(std::span<const int32_t>) override { return true; }
  };
  std::string horizontalsOfZero;  // each appends two changes without moving a0
  for (int k = 0; k < 4749; ++k) horizontalsOfZero += "001 00110101 0000110111 ";
  const struct {
    const char* what;
    std::string bits;
    int32_t height;
    int32_t dataEndLine;
    int32_t failedLine;
    G4LineFault fault;
  } cases[] = {
      {"eight V0 codes for eight lines", "1111 1111", 8, -1, -1, G4LineFault::None},
      {"eight V0 codes for nine lines", "1111 1111", 9, 8, -1, G4LineFault::None},
      {"no data at all", "", 2, 0, -1, G4LineFault::None},
      {"a bad code without an end-of-line", H_W3_B5 + "1  00000001 " + NO_END, 3, -1, 1, G4LineFault::BadCode},
      {"more changes than a line list holds", horizontalsOfZero, 2, -1, 0, G4LineFault::TooManyChanges},
  };
  for (const auto& c : cases) {
    const auto bytes = g4test::bitsToBytes(c.bits);
    G4MemorySource source(bytes);
    Ignore sink;
    const auto damage = DecodeG4TileLines(source, 16, c.height, BitOrder::MostSignificantFirst, sink);
    // A tile with damage still succeeds. The result carries the damage, with -1 meaning no such
    // line.
    ASSERT_TRUE(damage.ok()) << c.what;
    EXPECT_EQ(damage->dataEndLine, c.dataEndLine) << c.what;
    EXPECT_EQ(damage->failedLine, c.failedLine) << c.what;
    EXPECT_EQ(damage->fault, c.fault) << c.what;
  }
  struct Refuse final : G4LineSink {
    bool acceptLine(std::span<const int32_t>) override { return false; }
    // When the sink refuses, the call's error is the sink's own refusal, here OverLimit.
    Error refusal() const override { return fail(ErrorKind::OverLimit, "full"); }
  } refusing;
  const auto bytes = g4test::bitsToBytes("1111 1111");
  G4MemorySource source(bytes);
  const auto refused = DecodeG4TileLines(source, 16, 8, BitOrder::MostSignificantFirst, refusing);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::OverLimit);
  G4MemorySource again(bytes);
  // A width past G4_MAX_TILE_WIDTH also ends in OverLimit.
  const auto tooWide = DecodeG4TileLines(again, G4_MAX_TILE_WIDTH + 1, 8, BitOrder::MostSignificantFirst, refusing);
  ASSERT_FALSE(tooWide.ok());
  EXPECT_EQ(tooWide.error().kind, ErrorKind::OverLimit);
}

}  // namespace
