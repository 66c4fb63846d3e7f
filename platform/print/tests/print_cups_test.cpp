// Printing through a real CUPS server whose default printer is a PDF queue
// (scripts/print-server starts one; .ci/run always does). Without a server
// the tests skip, unless QUORLIN_REQUIRE_PRINT_SERVER is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "quorlin/platform/print.h"
#include "quorlin/testing/pdf_reader.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::platform {
namespace {

namespace fs = std::filesystem;

bool serverReachable() {
  // The command exits with 0 only when lpstat names a system default destination, so a server
  // without a default counts as unreachable.
  return quorlin::testing::runCommand("lpstat -d 2>/dev/null | grep -q '^system default destination:'") == 0;
}

// The queue's new PDF file whose name holds "job_<job>", once it reads whole.
std::optional<fs::path> printedFile(const std::string& folder, int job) {
  const std::string mark = "job_" + std::to_string(job);
  // 600 tries at 100 ms each wait about a minute for the queue to write the file.
  for (int wait = 0; wait < 600; ++wait) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      // A name must hold the job's mark and end in .pdf. This also skips other jobs' files in the
      // same folder.
      if (name.find(mark) == std::string::npos || entry.path().extension() != ".pdf") continue;
      try {
        // `pdfInfo` throws until the file parses whole, so a half-written file is tried again on
        // the next round.
        quorlin::testing::pdfInfo(entry.path().string());
        return entry.path();
      } catch (const std::exception&) {  // still being written
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

class PrintingThroughCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (serverReachable()) return;
    // Setting QUORLIN_REQUIRE_PRINT_SERVER turns a missing server from a skip into a failure.
    if (std::getenv("QUORLIN_REQUIRE_PRINT_SERVER")) FAIL() << "the print server of .ci/run is not reachable";
    GTEST_SKIP() << "no CUPS server with a default printer is reachable; "
                    "eval \"$(bash scripts/print-server start)\" starts one";
  }
};

TEST_F(PrintingThroughCups, ADocumentBecomesAJobOfTheDefaultQueueAndAnAbortedOneIsCancelled) {
  const char* outputs = std::getenv("QUORLIN_TEST_CUPS_PDF_DIR");
  const auto name = defaultPrinter();
  ASSERT_TRUE(name);
  // The CUPS driver with no device name and no settings means the default destination at its
  // default paper.
  const HDC dc = CreateDCA("CUPS", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  DOCINFOA abandoned{sizeof(DOCINFOA), "abandoned", nullptr, nullptr, 0};
  const int first = StartDocA(dc, &abandoned);
  ASSERT_GT(first, 0);
  const std::string queued = quorlin::testing::commandOutput("lpstat -o");
  // The queue lists a job as "<destination>-<job number>", which ties StartDocA's result to a real
  // CUPS job before any page is printed.
  EXPECT_NE(queued.find(name->name + "-" + std::to_string(first)), std::string::npos)
      << "the job is in the queue from its start: " << queued;
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(AbortDoc(dc), 0);

  DOCINFOA kept{sizeof(DOCINFOA), "kept", nullptr, nullptr, 0};
  const int second = StartDocA(dc, &kept);
  // Job numbers grow, so the kept document is a new job and not the aborted one reused.
  ASSERT_GT(second, first);
  ASSERT_GT(StartPage(dc), 0);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT bar{100, 100, 2000, 400};
  FillRect(dc, &bar, black);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // The printing itself has been checked by now; only the file check needs the folder.
  if (!outputs) GTEST_SKIP() << "QUORLIN_TEST_CUPS_PDF_DIR does not say where the queue's files land";
  const auto printed = printedFile(outputs, second);
  ASSERT_TRUE(printed) << "the job's file did not appear in " << outputs;
  EXPECT_EQ(quorlin::testing::pdfInfo(printed->string()).at("Pages"), "1");
  // A search for the mark "job_<n>." makes sure the aborted job left no file, and keeps job 1 from
  // matching job 12.
  for (const auto& entry : fs::directory_iterator(outputs))
    EXPECT_EQ(entry.path().filename().string().find("job_" + std::to_string(first) + "."), std::string::npos)
        << "the aborted job printed: " << entry.path();
}

}  // namespace
}  // namespace quorlin::platform
