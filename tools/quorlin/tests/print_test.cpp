// quorlin print and quorlin quickview end to end: the control's rPrint into
// PDF files read back with poppler's tools, and through CUPS when a server
// with a default printer is there; rMakeQV's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/testing/pdf_reader.h"
#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
namespace g4 = quorlin::g4fixture;
namespace fs = std::filesystem;

constexpr const char* NO_SERVER = "CUPS_SERVER=/nonexistent/quorlin-no-cups.sock QUORLIN_PRINT_TO_PDF= ";
constexpr int32_t WIDTH = 1304;
constexpr int32_t HEIGHT = 700;

class PrintCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_ = g4::makeDrawing(WIDTH, HEIGHT, 7);
    document_ = dir_.file("PART.OLD.tg4");
    quorlin::testing::writeFileBytes(document_, g4::edmicsFile(WIDTH, HEIGHT, g4::edmicsEntries(picture_, {})));
  }
  // Runs quorlin with `args` after the environment settings `env`.
  int run(const std::string& env, const std::string& args) {
    auto result = quorlin::testing::runQuorlin(args, dir_.path(), env);
    out_ = std::move(result.out);
    err_ = std::move(result.err);
    return result.status;
  }
  // The printed page as stored against the drawing seen at 2:1 from (x0, y0)
  // in a 612-pixel-wide, 300-pixel-high window: 306 x 150 units, so 612 x 300
  // pixels of the page, below them white. The number of pixels that differ.
  int differencesFromView(const std::string& pdf, int32_t x0, int32_t y0) {
    const auto images = quorlin::testing::pdfImages(pdf, workDir_.path());
    EXPECT_EQ(images.size(), 1u);
    if (images.size() != 1) return -1;
    const auto& image = images[0];
    int differences = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const bool inView = x < 612 && y < 300;
        const bool black = inView && picture_.black(x0 + x / 2, y0 + y / 2);
        differences += image.at(x, y) != (black ? 0x000000u : 0xFFFFFFu);
      }
    return differences;
  }

  quorlin::testing::TempDir dir_;
  quorlin::testing::TempDir workDir_;
  g4::Bilevel picture_;
  std::string document_;
  std::string out_;
  std::string err_;
};

TEST_F(PrintCommand, APdfFileHoldsTheViewAtThePrintScale) {
  struct Case {
    const char* what;
    const char* origin;
    int32_t x0, y0;
  };
  const Case cases[] = {
      {"a zoomed-in view prints only what the window shows", "100,50", 100, 50},
      {"an origin past the page prints the page's last units", "99999,99999", WIDTH - 306, HEIGHT - 150},
  };
  for (const Case& c : cases) {
    const std::string pdf = dir_.file("view.pdf");
    // Letter at 72 dpi is 612 x 792 printer pixels; the view's width limits.
    ASSERT_EQ(run(NO_SERVER, "print " + document_ + " --pdf " + pdf +
                                 " --paper letter --dpi 72 --size 612x300 --zoom 2 --origin " + c.origin),
              0)
        << err_;
    const auto size = quorlin::testing::pdfPageSize(pdf);
    EXPECT_EQ(size.width, 612) << c.what;
    EXPECT_EQ(size.height, 792) << c.what;
    const auto list = quorlin::testing::pdfImageList(pdf);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].colour, "gray") << c.what;
    EXPECT_EQ(list[0].bitsPerComponent, 1) << c.what << ": a bilevel page stays bilevel";
    EXPECT_EQ(list[0].width, 612);
    EXPECT_EQ(list[0].height, 792);
    EXPECT_EQ(differencesFromView(pdf, c.x0, c.y0), 0) << c.what;
    EXPECT_EQ(quorlin::testing::pdfInfo(pdf).at("Title"), document_);
    fs::remove(pdf);
  }
}

TEST_F(PrintCommand, TheWholePageKeepsItsProportionsOnTheSheet) {
  const std::string pdf = dir_.file("whole.pdf");
  ASSERT_EQ(run(NO_SERVER, "print " + document_ + " --pdf " + pdf + " --paper a4 --dpi 150 --size 800x600 --zoom all"), 0)
      << err_;
  const auto size = quorlin::testing::pdfPageSize(pdf);
  EXPECT_NEAR(size.width, 595.28, 0.01);
  EXPECT_NEAR(size.height, 841.89, 0.01);
  const auto images = quorlin::testing::pdfImages(pdf, workDir_.path());
  ASSERT_EQ(images.size(), 1u);
  // 1240 pixels across A4 at 150 dpi take the page's width: 1304 x 700
  // units become 1240 x 666 pixels, and the rest is white.
  ASSERT_EQ(images[0].width, 1240);
  int lowestInk = -1, leftmostInk = 1240, rightmostInk = -1;
  for (int y = 0; y < images[0].height; ++y)
    for (int x = 0; x < images[0].width; ++x)
      if (images[0].at(x, y) == 0) {
        lowestInk = y;
        leftmostInk = std::min(leftmostInk, x);
        rightmostInk = std::max(rightmostInk, x);
      }
  // The page's own ink, scaled by 1240 / 1304, within a pixel.
  int pageLowest = -1, pageLeftmost = WIDTH, pageRightmost = -1;
  for (int32_t y = 0; y < HEIGHT; ++y)
    for (const auto& [start, end] : picture_.runs(y)) {
      pageLowest = y;
      pageLeftmost = std::min(pageLeftmost, start);
      pageRightmost = std::max(pageRightmost, end - 1);
    }
  const double scale = 1240.0 / WIDTH;
  EXPECT_NEAR(lowestInk, pageLowest * scale, 1.5);
  EXPECT_NEAR(leftmostInk, pageLeftmost * scale, 1.5);
  EXPECT_NEAR(rightmostInk, pageRightmost * scale, 1.5);
}

TEST_F(PrintCommand, TheDefaultPrinterCanBeAPdfFile) {
  const std::string pdf = dir_.file("default.pdf");
  ASSERT_EQ(run("CUPS_SERVER=/nonexistent/quorlin-no-cups.sock QUORLIN_PRINT_TO_PDF=" + pdf + " PAPERSIZE=a5 ",
                "print " + document_),
            0)
      << err_;
  const auto size = quorlin::testing::pdfPageSize(pdf);
  EXPECT_NEAR(size.width, 419.53, 0.01);
  EXPECT_EQ(quorlin::testing::pdfImageList(pdf).at(0).width, 3496) << "A5 at 600 dpi";
}

TEST_F(PrintCommand, FailuresSayWhyInOneLineAndPrintNothing) {
  struct Case {
    const char* what;
    std::string args;
    int status;
    const char* says;
  };
  const std::string pdf = dir_.file("out.pdf");
  const Case cases[] = {
      {"no printer at all", "print " + document_, 1, "no printer"},
      {"no such CUPS printer", "print " + document_ + " --printer nosuch", 1, "no printer named \"nosuch\""},
      {"a PDF file where none can be made", "print " + document_ + " --pdf " + dir_.file("missing/out.pdf"), 1,
       "could not be written"},
      {"an unreadable document", "print " + dir_.file("absent.tg4") + " --pdf " + pdf, 1, "absent.tg4"},
      {"both printers", "print " + document_ + " --pdf " + pdf + " --printer x", 2, "not both"},
      {"settings without a printer", "print " + document_ + " --dpi 300", 2, "--printer or --pdf"},
      {"an unknown paper", "print " + document_ + " --pdf " + pdf + " --paper b0", 2, "--paper"},
      {"a resolution out of range", "print " + document_ + " --pdf " + pdf + " --dpi 5000", 2, "--dpi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(NO_SERVER, c.args), c.status) << c.what;
    EXPECT_NE(err_.find(c.says), std::string::npos) << c.what << ": " << err_;
    if (c.status == 1) {
      EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << c.what << ": " << err_;
    }
    EXPECT_FALSE(fs::exists(pdf)) << c.what;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), 1) << "only the document is left";
}

// Through a real CUPS server whose default printer is a PDF queue: .ci/run
// starts one (scripts/print-server) and says where its files land.
TEST_F(PrintCommand, ThroughCupsAJobReachesTheQueueAndItsFileAppears) {
  const char* outputs = std::getenv("QUORLIN_TEST_CUPS_PDF_DIR");
  if (quorlin::testing::runCommand("lpstat -d 2>/dev/null | grep -q '^system default destination:'") != 0 &&
      !std::getenv("QUORLIN_REQUIRE_PRINT_SERVER"))
    GTEST_SKIP() << "no CUPS server with a default printer is reachable; .ci/run starts one "
                    "(bash scripts/print-server start)";
  std::set<fs::path> before;
  if (outputs)
    for (const auto& entry : fs::directory_iterator(outputs)) before.insert(entry.path());
  // LeakSanitizer's exit-time tracer has crashed in this process while libcups's
  // threads wind down; leaks of the print path are checked by the in-process
  // printing tests, so this run checks only that the job reaches the queue.
  ASSERT_EQ(run("QUORLIN_PRINT_TO_PDF= ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0 ",
                "print " + document_ + " --size 400x300"),
            0)
      << err_;
  const std::string jobs = quorlin::testing::commandOutput("lpstat -W all -o 2>/dev/null; lpstat -W completed -o 2>/dev/null");
  if (!outputs) GTEST_SKIP() << "the job went to the queue; QUORLIN_TEST_CUPS_PDF_DIR does not say where its file lands";
  std::optional<fs::path> printed;
  for (int wait = 0; wait < 600 && !printed; ++wait) {
    for (const auto& entry : fs::directory_iterator(outputs))
      if (!before.count(entry.path()) && entry.path().extension() == ".pdf") printed = entry.path();
    if (!printed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(printed) << "no file appeared in " << outputs << "; jobs:\n" << jobs;
  // The file appears as the backend writes it; wait until it reads whole.
  std::map<std::string, std::string> info;
  for (int wait = 0; wait < 100 && info.empty(); ++wait) {
    try {
      info = quorlin::testing::pdfInfo(printed->string());
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_EQ(info["Pages"], "1");
  EXPECT_FALSE(quorlin::testing::pdfImageList(printed->string()).empty());
}

TEST_F(PrintCommand, AQuickViewIsTheRequestedPictureBesideTheDocument) {
  // A picture of two halves: red on the left, blue on the right.
  constexpr int32_t w = 100, h = 50;
  std::vector<uint8_t> bmp(54 + w * 3 * h);
  bmp[0] = 'B';
  bmp[1] = 'M';
  putU32(&bmp[2], static_cast<uint32_t>(bmp.size()));
  putU32(&bmp[10], 54);
  putU32(&bmp[14], 40);
  putU32(&bmp[18], w);
  putU32(&bmp[22], h);
  putU16(&bmp[26], 1);
  putU16(&bmp[28], 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &bmp[54 + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3];
      p[x < w / 2 ? 2 : 0] = 0xFF;  // B, G, R
    }
  const std::string halves = dir_.file("halves.bmp");
  quorlin::testing::writeFileBytes(halves, bmp);
  quorlin::testing::writeFileBytes(dir_.file("halves.XQV"), {1, 2, 3});
  ASSERT_EQ(run(NO_SERVER, "quickview " + halves + " --width 20 --height 10"), 0) << err_;
  EXPECT_EQ(out_, dir_.file("halves.XQV") + "\n");
  const auto quick = quorlin::testing::readFileBytes(dir_.file("halves.XQV"));
  ASSERT_EQ(quick.size(), 54u + 60 * 10) << "20 x 10 at 24 bits, rows of 60 bytes";
  const ByteReader reader(quick);
  EXPECT_EQ(reader.i32(18), 20);
  EXPECT_EQ(reader.i32(22), 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x : {0, 8, 11, 19}) {
      const size_t at = 54 + static_cast<size_t>(y) * 60 + static_cast<size_t>(x) * 3;
      const bool red = x < 10;
      EXPECT_EQ(quick[at + 2], red ? 0xFF : 0x00) << x << "," << y;
      EXPECT_EQ(quick[at], red ? 0x00 : 0xFF) << x << "," << y;
    }
  // A quick view that cannot be made keeps the earlier one.
  const std::string unreadable = dir_.file("halves.tg4");
  quorlin::testing::writeFileBytes(unreadable, {0, 1, 2});
  EXPECT_EQ(run(NO_SERVER, "quickview " + unreadable), 1);
  EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("halves.XQV")), quick);
  // A document named like its quick view is never replaced.
  fs::copy_file(halves, dir_.file("self.XQV"));
  EXPECT_EQ(run(NO_SERVER, "quickview " + dir_.file("self.XQV")), 1);
  EXPECT_EQ(quorlin::testing::readFileBytes(dir_.file("self.XQV")), bmp);
}

}  // namespace
