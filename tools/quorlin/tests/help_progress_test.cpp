// quorlin --help, quorlin help COMMAND, and the progress line: on a terminal
// (a pseudo-terminal that `script` gives it) and nowhere else.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace {

namespace support = quorlin::testing;

class HelpAndProgress : public ::testing::Test {
 protected:
  std::string quorlin() const { return std::string(QUORLIN_BINARY_DIR) + "/bin/quorlin"; }
  int run(const std::string& args) {
    auto result = support::runQuorlin(args, dir_.path());
    out_ = std::move(result.out);
    err_ = std::move(result.err);
    return result.status;
  }
  // Runs quorlin with standard error (and output) on a pseudo-terminal; what
  // the terminal showed lands in term_.
  int runOnTerminal(const std::string& args) {
    const int status = support::runCommand("script -qefc '" + quorlin() + " " + args + "' " +
                                      dir_.file("term.txt") + " > /dev/null 2>&1");
    term_ = support::readTextFile(dir_.file("term.txt"));
    return status;
  }
  std::string picture() const { return support::testDataDir() + "/bmp/g/pal8.bmp"; }

  support::TempDir dir_;
  std::string out_, err_, term_;
};

TEST_F(HelpAndProgress, HelpListsEveryCommandAndExplainsEach) {
  ASSERT_EQ(run("--help"), 0);
  const std::string listing = out_;
  for (const char* command : {"filters", "info", "convert", "drawlist", "render", "quickview", "register", "view"}) {
    EXPECT_NE(listing.find(std::string("  ") + command + " "), std::string::npos) << command;
    ASSERT_EQ(run(std::string("help ") + command), 0) << command;
    EXPECT_EQ(out_.rfind(std::string("usage: quorlin ") + command, 0), 0u) << out_;
    EXPECT_EQ(run(std::string(command) + " --help"), 0) << command;
  }
  ASSERT_EQ(run("help render"), 0);
  EXPECT_NE(out_.find("--raster-scale"), std::string::npos);
  EXPECT_EQ(run("help nosuch"), 2);
  EXPECT_NE(err_.find("no command \"nosuch\""), std::string::npos) << err_;
  EXPECT_TRUE(out_.empty());
}

TEST_F(HelpAndProgress, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
  const std::string convert = "convert " + picture() + " -o " + dir_.file("a.png");
  ASSERT_EQ(runOnTerminal(convert), 0) << term_;
  // Drawn up to 100%, then wiped when the load ends.
  EXPECT_NE(term_.find("quorlin: pal8.bmp  100%\r   "), std::string::npos) << term_;

  ASSERT_EQ(runOnTerminal(convert + " --quiet"), 0);
  EXPECT_EQ(term_.find('%'), std::string::npos) << term_;

  ASSERT_EQ(run(convert), 0);
  EXPECT_TRUE(err_.empty()) << err_;
}

}  // namespace
