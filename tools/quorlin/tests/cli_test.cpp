// The command-line host end to end: the quorlin program on files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
namespace g4 = quorlin::g4fixture;
namespace fs = std::filesystem;

class Cli : public ::testing::Test {
 protected:
  // Runs quorlin with `args`; keeps what it printed.
  int run(const std::string& args, const std::string& env = "") {
    // runQuorlin gets the test's own temporary folder and `env`, which callers pass either as
    // settings or as a wrapping command, each ending in a space so it can go before the program.
    auto result = quorlin::testing::runQuorlin(args, dir_.path(), env);
    // out_ and err_ are replaced on every call, so each check reads only the most recent run.
    out_ = std::move(result.out);
    err_ = std::move(result.err);
    return result.status;
  }
  // Writes a tiled G4 file of a generated drawing and a PBM of the same picture beside it, then
  // returns the tiled file's path. The default width of 1304 is 163 whole bytes of 8 pixels.
  std::string drawing(const std::string& name, bool intergraph, int32_t width = 1304, int32_t height = 700) {
    // EDMICS stores its width in bytes: a width of whole bytes comes back exactly.
    const g4::Bilevel picture = g4::makeDrawing(width, height, 7);
    const std::string path = dir_.file(name);
    if (intergraph) {
      g4::IntergraphOptions options;
      // 256 divides neither 1304 nor 700, so the Intergraph file's right and bottom tiles are only
      // part full.
      options.tileSize = 256;
      quorlin::testing::writeFileBytes(path, g4::intergraphFile(width, height, g4::intergraphEntries(picture, options), options));
    } else {
      quorlin::testing::writeFileBytes(path, g4::edmicsFile(width, height, g4::edmicsEntries(picture, {})));
    }
    // The expected PBM is written from the same picture that was encoded, so convert's output can
    // be compared with it byte for byte.
    quorlin::testing::writeFileBytes(dir_.file(name + ".expected.pbm"), g4::pbmBytes(picture));
    return path;
  }
  // Builds a small dBase III table by hand: a 32-byte file header, one 32-byte field descriptor
  // and a 0x0D terminator, so the header is 65 bytes. Then come three records of 5 bytes, a
  // deletion flag plus a 4-character field.
  std::string tableFile() {
    std::vector<uint8_t> bytes(65, 0);
    bytes[0] = 0x03;
    putU32(&bytes[4], 3);
    putU16(&bytes[8], 65);
    putU16(&bytes[10], 5);
    std::memcpy(&bytes[32], "CODE", 4);
    bytes[43] = 'C';
    bytes[48] = 4;
    bytes[64] = 0x0D;
    // Each record starts with a space, so it is not deleted. The quote in the first record and the
    // backslash in the second are the characters drawlist must escape.
    for (const char* r : {" A\"1 ", " B\\2 ", " C3  "}) {
      const size_t at = bytes.size();
      bytes.resize(at + 5);
      std::memcpy(&bytes[at], r, 5);
    }
    const std::string path = dir_.file("codes.dbf");
    quorlin::testing::writeFileBytes(path, bytes);
    return path;
  }

  // Every test gets a fresh folder, so the files one test makes are never seen by another.
  quorlin::testing::TempDir dir_;
  std::string out_;
  std::string err_;
};

// None of these files exists, but a missing file exits 1 (see the next test). Exit 2 therefore
// shows that the arguments are checked before any file is opened.
TEST_F(Cli, UsageErrorsExitTwo) {
  for (const char* args : {"", "frobnicate x", "info", "convert a.tg4", "render a.tg4 -o a.png",
                           "render a.tg4 --size 10 -o a.png", "convert a.tg4 -o a.gif"})
    EXPECT_EQ(run(args), 2) << args;
}

TEST_F(Cli, BadFilesFailWithOneLineAndLeaveNoOutput) {
  // A 300-byte file of repeated 'A' bytes, which no filter accepts.
  quorlin::testing::writeFileBytes(dir_.file("junk.tg4"), std::vector<uint8_t>(300, 0x41));
  struct Case {
    std::string args;
    std::string output;
  };
  // The first case makes no output, so its empty output name skips the check that nothing was left
  // behind.
  const Case cases[] = {
      {"info " + dir_.file("missing.tg4"), ""},
      {"convert " + dir_.file("junk.tg4") + " -o " + dir_.file("junk.pbm"), dir_.file("junk.pbm")},
      {"render " + dir_.file("junk.tg4") + " -o " + dir_.file("junk.png") + " --size 50x50", dir_.file("junk.png")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.args;
    // Exactly one newline means the failure is told on a single line.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_NE(err_.find(".tg4"), std::string::npos) << err_;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(c.output));
    }
  }
  // junk.tg4 is in the folder, so the loop below always has entries to look at.
  EXPECT_EQ(fs::directory_iterator(dir_.path()) == fs::directory_iterator(), false);
  // A failed write must leave no file whose name holds ".part-".
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

// Every damaged file of the test data: refused with the plug-in's own
// reason on one line, or read with its warning on one line. info reads the
// headers only; damage found in the pixels is told by convert.
TEST_F(Cli, InfoOnEachDamagedTestFileGivesThePluginsOwnWords) {
  // Status 1 means the file is refused and 0 means it is read with a warning. `words` is what must
  // follow the path, and entries without a final newline are checked only as a prefix.
  const struct {
    const char* file;
    int status;
    const char* words;
  } cases[] = {
      {"bmp/b/badbitcount.bmp", 1, ": 30,000 bits a pixel are not read\n"},
      {"bmp/b/badbitssize.bmp", 0, ": warning: the image size field gives 2,129,587,950 bytes; the rows take 1,024\n"},
      {"bmp/b/baddens1.bmp", 0, ": warning: a resolution of 30,000,000 x 3 pixels a metre is no scanner's"},
      {"bmp/b/baddens2.bmp", 0, ": warning: a resolution of 3 x 30,000,000 pixels a metre is no scanner's"},
      {"bmp/b/badfilesize.bmp", 0, ": warning: the file header gives a size of 2,111,692,253 bytes; the file has 1,086\n"},
      {"bmp/b/badheadersize.bmp", 0, ": warning: a bitmap header of 66 bytes is of no known kind"},
      {"bmp/b/badpalettesize.bmp", 1, ": the colours-used field 305,402,420 is out of range\n"},
      {"bmp/b/badplanes.bmp", 1, ": the picture has 30,000 planes, not 1\n"},
      {"bmp/b/badrle.bmp!", 0, ": warning: run-length codes reach past the picture's edge"},
      {"bmp/b/badrle4.bmp!", 0, ": warning: run-length codes reach past the picture's edge"},
      {"bmp/b/badrle4bis.bmp!", 0, ": warning: run-length codes reach past the picture's edge"},
      {"bmp/b/badrle4ter.bmp!", 0, ": warning: run-length codes reach past the picture's edge"},
      {"bmp/b/badrlebis.bmp!", 0, ": warning: run-length codes reach past the picture's edge"},
      {"bmp/b/badrleter.bmp!", 0, ": warning: run-length codes reach past the picture's edge"},
      {"bmp/b/badwidth.bmp", 1, ": the width -127 is not positive\n"},
      {"bmp/b/pal8badindex.bmp!", 0, ": warning: 4,793 pixels use colours past the table's 101 entries"},
      {"bmp/b/reallybig.bmp", 1, ": a picture of 3,000,000 x 2,000,000 is larger than 1,048,576 a side\n"},
      {"bmp/b/rgb16-880.bmp", 0, ": warning: the blue mask is 0: the picture has no blue\n"},
      {"bmp/b/rletopdown.bmp", 1, ": run-length pictures cannot be stored top-down\n"},
      {"bmp/b/shortfile.bmp", 1, ": the header, colour table or pixel rows reach past the 259 bytes there are\n"},
      {"dbf/dbfread_memotest.dbf", 1, ": no filter reads this file (not a dBase III table:"},
      {"dbf/debian_r-cran-sf_storms_xyz.dbf", 1, ": the header length leaves no room for a field\n"},
      {"dbf/pyshp_corrupt_too_long.dbf", 0, ": warning: the last 5 bytes are not a whole record and are not shown\n"},
  };
  for (const auto& c : cases) {
    // A name ending in '!' is damaged in its pixels.
    const std::string name = c.file;
    // The '!' chooses convert instead of info and is stripped from the path. For example,
    // "bmp/b/badrle.bmp!" becomes ".../bmp/b/badrle.bmp".
    const bool inPixels = name.back() == '!';
    const std::string file = quorlin::testing::testDataDir() + "/" + name.substr(0, name.size() - (inPixels ? 1 : 0));
    EXPECT_EQ(run(inPixels ? "convert " + file + " -o " + dir_.file("out.png") : "info " + file), c.status) << c.file;
    // rfind with position 0 finds a match only at the start, so this checks that err_ begins with
    // "quorlin: ", the path and the words.
    EXPECT_EQ(err_.rfind("quorlin: " + file + c.words, 0), 0u) << c.file << "\n" << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  }
  // A tiled drawing whose last tile is cut short is converted, and says so.
  const std::string cut = drawing("cut.tg4", false);
  auto bytes = quorlin::testing::readFileBytes(cut);
  // Removing the last 200 bytes cuts into the last tile's data while the headers stay whole.
  bytes.resize(bytes.size() - 200);
  quorlin::testing::writeFileBytes(cut, bytes);
  // The cut file still converts with status 0. Only a warning reports the damage.
  EXPECT_EQ(run("convert " + cut + " -o " + dir_.file("cut.pbm")), 0) << err_;
  EXPECT_EQ(err_.rfind("quorlin: " + cut + ": warning: EDMICS tile ", 0), 0u) << err_;
  EXPECT_NE(err_.find(" ends early: its data stop after "), std::string::npos) << err_;
}

TEST_F(Cli, InfoAndConvertGiveThePictureCoded) {
  // The same picture goes through both tiled layouts, and both are expected to report the same
  // fields.
  for (bool intergraph : {false, true}) {
    const std::string file = drawing(intergraph ? "ig.tg4" : "ed.tg4", intergraph);
    ASSERT_EQ(run("info " + file), 0) << err_;
    EXPECT_NE(out_.find(intergraph ? "format: Intergraph Tiled G4\n" : "format: EDMICS Tiled G4\n"), std::string::npos) << out_;
    for (const char* line : {"compression: Group 4\n", "kind: 2\n", "width: 1304\n", "height: 700\n",
                             "colors: 2\n", "pages: 1\n", "file size: "})
      EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
    // Converting back to PBM must reproduce the picture exactly, not just its size.
    ASSERT_EQ(run("convert " + file + " -o " + dir_.file("back.pbm")), 0) << err_;
    EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("back.pbm")),
              quorlin::testing::readFileBytes(file + ".expected.pbm"));
  }
  // PBM rows go out a bounded chunk at a time, the page's run blocks shared
  // out among threads that each write their rows in place: a page of several
  // blocks and chunks, the last chunk part full, comes back whole.
  const std::string tall = drawing("tall.tg4", false, 16384, 1300);
  // Each row is 16384 / 8 = 2048 bytes, so the 1300 rows give 2,662,400 bytes of PBM pixel data.
  ASSERT_EQ(run("convert " + tall + " -o " + dir_.file("tall.pbm")), 0) << err_;
  EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("tall.pbm")), quorlin::testing::readFileBytes(tall + ".expected.pbm"));
}

TEST_F(Cli, ConvertThroughTheWriterAndRenderToPng) {
  const std::string file = drawing("ed.tg4", false);
  // Going from tiled to BMP and back to PBM checks that the BMP writer keeps every pixel.
  ASSERT_EQ(run("convert " + file + " -o " + dir_.file("ed.bmp")), 0) << err_;
  ASSERT_EQ(run("convert " + dir_.file("ed.bmp") + " -o " + dir_.file("again.pbm")), 0) << err_;
  EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("again.pbm")),
            quorlin::testing::readFileBytes(file + ".expected.pbm"));
  // Zoom and rotation must not change the PNG's size, which the checks below require to be exactly
  // 320 x 200.
  ASSERT_EQ(run("render " + file + " -o " + dir_.file("view.png") + " --size 320x200 --zoom in --rotate 90"), 0) << err_;
  const auto png = quorlin::testing::readFileBytes(dir_.file("view.png"));
  ASSERT_GT(png.size(), 24u);
  // Byte 1 of the PNG signature is 'P'.
  EXPECT_EQ(png[1], 'P');
  // Only the low byte of the big-endian width at bytes 16 to 19 is compared: 320 is 0x140, so the
  // byte is 0x40. The height of 200 fits in its low byte.
  EXPECT_EQ(png[19], 320 & 0xFF);  // IHDR width, big-endian
  EXPECT_EQ(png[23], 200);         // IHDR height
}

TEST_F(Cli, DrawListOfATablePage) {
  const std::string file = tableFile();
  // Page 0 of the three-record table made above.
  ASSERT_EQ(run("drawlist " + file + " --page 0"), 0) << err_;
  // The list has to begin with this HEADER line, not merely contain it.
  EXPECT_EQ(out_.rfind("HEADER 12 0 0 ", 0), 0u) << out_;
  EXPECT_NE(out_.find("FONT \"Courier New\" 10 400\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("COLOR 0xC0C0C0\n"), std::string::npos);
  // In the output the quote appears as \" and the backslash as \\, each inside double quotes.
  EXPECT_NE(out_.find("\"A\\\"1\""), std::string::npos) << out_;   // a quote escaped
  EXPECT_NE(out_.find("\"B\\\\2\""), std::string::npos) << out_;   // a backslash escaped
  EXPECT_EQ(out_.substr(out_.size() - 4), "END\n");
  // The table has nowhere near 8 pages, so page 7 is a failed file (exit 1), not a usage error.
  EXPECT_EQ(run("drawlist " + file + " --page 7"), 1);
  EXPECT_NE(err_.find("out of range"), std::string::npos) << err_;
}

TEST_F(Cli, QuickViewsAreWrittenBesideTheDocument) {
  // The name has two dots, and the quick view replaces only the last extension, giving
  // PART.OLD.XQV.
  const std::string picture = drawing("PART.OLD.tg4", false);
  ASSERT_EQ(run("quickview " + picture + " --width 60 --height 40 --mono"), 0) << err_;
  // quickview prints the path of the file it wrote, followed by a newline.
  EXPECT_EQ(out_, dir_.file("PART.OLD.XQV") + "\n");
  const auto bytes = quorlin::testing::readFileBytes(dir_.file("PART.OLD.XQV"));
  // The quick view is read with BMP header offsets: the width at byte 18 and the bits per pixel at
  // byte 28. --mono gives 1 bit.
  EXPECT_EQ(ByteReader(bytes).i32(18), 60);
  EXPECT_EQ(ByteReader(bytes).u16(28), 1);
  // A name without an extension gets one added, never the document overwritten.
  fs::copy_file(picture, dir_.file("NOEXT"));
  const auto before = quorlin::testing::readFileBytes(dir_.file("NOEXT"));
  // The file has no extension, so the quick view's name is NOEXT.XQV, added after the whole name.
  ASSERT_EQ(run("quickview " + dir_.file("NOEXT") + " --displayed --size 400x300"), 0) << err_;
  EXPECT_TRUE(fs::exists(dir_.file("NOEXT.XQV")));
  EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("NOEXT")), before);
}

TEST_F(Cli, MenuListsWhatARightClickShows) {
  ASSERT_EQ(run("menu " + tableFile()), 0) << err_;
  EXPECT_EQ(out_,
            "101 Zoom All enabled\n102 Zoom Window enabled\n103 Zoom Width enabled\n104 Pan enabled\n-\n"
            "109 Print enabled\n-\n105 Zoom Up enabled\n106 Zoom Down enabled\n-\n"
            "111 Filters... enabled\n110 About... enabled\n");
}

// Every good picture of the BMP Suite is described, converted and rendered
// through the engine; a picture stored top-down comes out as its bottom-up
// twin does.
TEST_F(Cli, EveryGoodBmpSuitePictureIsDescribedConvertedAndRendered) {
  std::vector<fs::path> files;
  // Sorting makes the order of the runs the same everywhere, whatever the folder listing returns.
  for (const auto& entry : fs::directory_iterator(quorlin::testing::testDataDir() + "/bmp/g")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 27u);
  for (const fs::path& file : files) {
    // Outputs are named by the stem, so pal8topdown's and pal8's files can be compared after the
    // loop.
    const std::string name = file.stem().string();
    ASSERT_EQ(run("info " + file.string()), 0) << name << "\n" << err_;
    EXPECT_NE(out_.find("\nheight: "), std::string::npos) << out_;
    // A top-down BMP stores a negative height, and info must report it as positive.
    EXPECT_EQ(out_.find("height: -"), std::string::npos) << name << "\n" << out_;
    EXPECT_EQ(out_.find("height: 0\n"), std::string::npos) << name << "\n" << out_;
    EXPECT_EQ(run("convert " + file.string() + " -o " + dir_.file(name + ".png")), 0) << name << "\n" << err_;
    EXPECT_EQ(run("render " + file.string() + " -o " + dir_.file(name + ".view.png") + " --size 64x48"), 0)
        << name << "\n" << err_;
    const auto png = quorlin::testing::readFileBytes(dir_.file(name + ".view.png"));
    ASSERT_GT(png.size(), 24u) << name;
    // The view's width (64) and height (48) each fit in the low byte of their IHDR field.
    EXPECT_EQ(png[19], 64) << name;
    EXPECT_EQ(png[23], 48) << name;
  }
  ASSERT_EQ(run("info " + quorlin::testing::testDataDir() + "/bmp/g/pal8topdown.bmp"), 0) << err_;
  EXPECT_NE(out_.find("width: 127\nheight: 64\n"), std::string::npos) << out_;
  // Both pictures' outputs were made in the loop above, and the top-down one must match its
  // bottom-up twin byte for byte.
  for (const char* made : {".png", ".view.png"})
    EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file(std::string("pal8topdown") + made)),
              quorlin::testing::readFileBytes(dir_.file(std::string("pal8") + made)))
        << made;
}

// info answers from the header: the filter's GetFile is never called for a
// raster file, however large its picture; convert calls it.
TEST_F(Cli, InfoReadsNoPageOfARasterFile) {
  // The plug-ins come from the build folder. The log setting in `env` makes each of their calls
  // add a line to calls.log.
  const std::string plugins = std::string(QUORLIN_BINARY_DIR) + "/test-plugins";
  const std::string log = dir_.file("calls.log");
  const std::string env = "QUORLIN_TEST_PLUGIN_LOG=" + log + " ";
  // Both files are empty and differ only in their names. info still reports the first as 32000 x
  // 24000.
  quorlin::testing::writeFileBytes(dir_.file("32000x24000.tst"), {});
  quorlin::testing::writeFileBytes(dir_.file("64x32.tst"), {});
  ASSERT_EQ(run("info " + dir_.file("32000x24000.tst") + " --filters " + plugins, env), 0) << err_;
  EXPECT_NE(out_.find("width: 32000\nheight: 24000\ncolors: 2\npages: 1\n"), std::string::npos) << out_;
  // The log holds GetFileInfo alone, so describing the picture never asked the plug-in for its
  // pixels.
  EXPECT_EQ(quorlin::testing::readTextFile(log), "GetFileInfo\n");
  // The log is removed so that the next check sees only the calls made by convert.
  fs::remove(log);
  ASSERT_EQ(run("convert " + dir_.file("64x32.tst") + " -o " + dir_.file("t.pbm") + " --filters " + plugins, env), 0)
      << err_;
  EXPECT_EQ(quorlin::testing::readTextFile(log), "GetFileInfo\nGetFile\n");
}

// The mistakes a new user makes, each told what it is, with the exit status
// of a failed file (1) or of a command line misused (2); nothing is written.
TEST_F(Cli, MistakesAreToldWhatTheyAre) {
  const std::string source = quorlin::testing::testDataDir() + "/bmp/g/pal8rle.bmp";
  const std::string a = dir_.file("A.bmp");
  // A.bmp is a copy, so the check at the end can show that no case changed it.
  fs::copy_file(source, a);
  fs::create_directory(dir_.file("folder"));
  // The link gives a second name for A.bmp. Cases below use it as input or output to show that the
  // same file is recognised through the link either way.
  fs::create_symlink(a, dir_.file("link.bmp"));
  fs::copy_file(source, dir_.file("pic.png"));  // a BMP misnamed, still read by its content
  // Full messages start with "quorlin: ". The others are fragments found anywhere in err_, for
  // outputs written as "/./A.bmp", through the link, or as the misnamed pic.png.
  const struct {
    std::string args;
    int status;
    std::string words;
  } cases[] = {
      {"info " + dir_.file("folder"), 1, "quorlin: " + dir_.file("folder") + ": is a folder, not a file\n"},
      {"info " + dir_.file("none.bmp"), 1, "quorlin: " + dir_.file("none.bmp") + ": no such file\n"},
      {"render " + dir_.file("folder") + " -o " + dir_.file("v.png") + " --size 10x10", 1,
       "quorlin: " + dir_.file("folder") + ": is a folder, not a file\n"},
      {"render " + a + " -o " + dir_.file("v.png") + " --size 100000x100000", 2,
       "quorlin: --size is over the limit of 65535x65535\n"},
      {"render " + a + " -o " + dir_.file("v.png") + " --size 100x", 2, "quorlin: --size takes WxH, e.g. 800x600\n"},
      {"bogus", 2, "quorlin: unknown command bogus\n"},
      {"bogus " + a, 2, "quorlin: unknown command bogus\n"},
      {"info", 2, "quorlin: no file named\n"},
      {"convert " + a + " -o " + a, 1, "quorlin: " + a + ": the output is the file being read; name another output\n"},
      {"convert " + a + " -o " + dir_.path() + "/./A.bmp", 1, ": the output is the file being read"},
      {"convert " + a + " -o " + dir_.file("link.bmp"), 1, ": the output is the file being read"},
      {"convert " + dir_.file("link.bmp") + " -o " + a, 1, ": the output is the file being read"},
      {"render " + dir_.file("pic.png") + " -o " + dir_.file("pic.png") + " --size 10x10", 1,
       ": the output is the file being read"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.status) << c.args << "\n" << err_;
    EXPECT_NE(err_.find(c.words), std::string::npos) << c.args << "\n" << err_;
    // Only full messages are held to the start of err_. Fragments may follow whatever path the
    // program printed.
    if (c.words.starts_with("quorlin: ")) {
      EXPECT_EQ(err_.rfind(c.words, 0), 0u) << err_;
    }
  }
  // Every case refused to write over its input, so A.bmp and pic.png still match the source.
  EXPECT_EQ(quorlin::testing::readFileBytes(a), quorlin::testing::readFileBytes(source));
  EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("pic.png")), quorlin::testing::readFileBytes(source));
  // The link is still a link and was not replaced by a file.
  EXPECT_TRUE(fs::is_symlink(dir_.file("link.bmp")));
  // No ".part-" file is left by any of the refused runs.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
}

// A file the user may not read says so, rather than that no filter reads it.
// As root, the program runs without the capabilities that pass over file
// permissions (so the build may sit in a folder only root may enter).
TEST_F(Cli, AFileWithoutReadPermissionIsToldSo) {
  const std::string locked = dir_.file("locked.bmp");
  fs::copy_file(quorlin::testing::testDataDir() + "/bmp/g/pal8.bmp", locked);
  // Only the owner's write bit is kept, so nobody has permission to read the file.
  fs::permissions(locked, fs::perms::owner_write);
  // Here `env` is a command prefix, not a setting. Without it, a root run would read the file
  // anyway and never see the permission error.
  const std::string env = ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
  EXPECT_EQ(run("info " + locked, env), 1);
  // The whole of err_ is compared, so the message must be this single line and nothing else.
  EXPECT_EQ(err_, "quorlin: " + locked + ": permission denied\n");
}

}  // namespace
