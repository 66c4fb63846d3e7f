/*
 * Tests the drawing list's text form. Each command prints one line with its operands, and font
 * face names and text bytes are taken from packed words. Reading stops at END. A malformed list
 * prints the lines before the fault and then one ERROR line naming it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quorlin/filters/drawing_list.h"
#include "quorlin/filters/drawing_list_text.h"

namespace {

using namespace quorlin;

// "Courier New" in the font's face words, the first byte lowest.
std::vector<uint32_t> fontCommand(int32_t height, int32_t weight) {
  std::vector<uint32_t> words{CMD_FONT, static_cast<uint32_t>(height), 0, 0, 0, static_cast<uint32_t>(weight), 0, 7,
                              0x72756F43, 0x20726569, 0x0077654E};
  // Pads the command with zeros so it has exactly CMD_FONT_OPERANDS operands after its code.
  words.resize(1 + CMD_FONT_OPERANDS, 0);
  return words;
}

TEST(DrawingListText, EveryCommandPrintsOneLineAndTheListStopsAtEnd) {
  // The header command's seven operands print in the order given.
  std::vector<uint32_t> words{CMD_HEADER, 12, 0, 0, 170, 110, 1, 0};
  const auto font = fontCommand(10, 400);
  words.insert(words.end(), font.begin(), font.end());
  // Colors print as six hex digits, so 0 prints as 0x000000. Signed operands such as -1 and -2
  // print as negative numbers.
  const std::vector<uint32_t> rest{
      CMD_COLOR, 0xC0C0C0, CMD_COLOR, 0, CMD_LINE, 32, 12, 160, 12, CMD_FILL, 0, static_cast<uint32_t>(-1), 161, 13,
      CMD_TEXT, static_cast<uint32_t>(-2), 9, 2, 0x30303031, 0,  // "1000", its NUL in the second word
      CMD_TEXT, 17, 9, 1, 0,                                       // the empty text
      CMD_END, CMD_TEXT, 0xDEAD};                                  // after END: not read
  words.insert(words.end(), rest.begin(), rest.end());
  EXPECT_EQ(formatDrawingList(words),
            "HEADER 12 0 0 170 110 1 0\n"
            "FONT \"Courier New\" 10 400\n"
            "COLOR 0xC0C0C0\n"
            "COLOR 0x000000\n"
            "LINE 32 12 160 12\n"
            "FILL 0 -1 161 13\n"
            "TEXT -2 9 \"1000\"\n"
            "TEXT 17 9 \"\"\n"
            "END\n");
}

TEST(DrawingListText, TextBytesAreEscaped) {
  // a " b \ c, 0x7F, 0xE9, 0x01, then the NUL
  const std::vector<uint32_t> words{CMD_TEXT, 1, 2, 3, 0x5C622261, 0xE97F2063, 0x00000001, CMD_END};
  // Quote and backslash are each preceded by a backslash. Bytes outside printable text print as \x
  // followed by two hex digits.
  EXPECT_EQ(formatDrawingList(words), "TEXT 1 2 \"a\\\"b\\\\c \\x7F\\xE9\\x01\"\nEND\n");
}

TEST(DrawingListText, MalformedListsAreReportedAfterTheLinesBeforeTheFault) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    std::string text;
    std::string error;
  };
  // Each case's text holds the lines printed before the fault. Its error names the fault and, for
  // a command, the word where that command begins.
  const Case cases[] = {
      {"unknown code", {CMD_COLOR, 0xFF, 77, 1}, "COLOR 0x0000FF\n", "unknown command 77 at word 2"},
      {"line past the end", {CMD_LINE, 1, 2, 3}, "", "command 35 at word 0 runs past the end of the list"},
      {"text count past the end", {CMD_TEXT, 1, 2, 0xFFFFFFFF, 0, CMD_END}, "",
       "command 66 at word 0 runs past the end of the list"},
      {"text without its count", {CMD_TEXT, 1}, "",
       "command 66 at word 0 runs past the end of the list"},
      {"no END", {CMD_FILL, 1, 2, 3, 4}, "FILL 1 2 3 4\n", "the list ends without END"},
      {"empty", {}, "", "the list ends without END"},
  };
  for (const Case& c : cases) {
    const auto list = describeDrawingList(c.words);
    EXPECT_EQ(list.text, c.text) << c.what;
    EXPECT_EQ(list.error, c.error) << c.what;
    EXPECT_EQ(formatDrawingList(c.words), c.text + "ERROR " + c.error + "\n") << c.what;
  }
}

}  // namespace
