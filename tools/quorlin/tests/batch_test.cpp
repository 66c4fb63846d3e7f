// Batch conversions and quick views: quorlin over many files, its shards,
// its summary, and the long-lived worker's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../batch_plan.h"
#include "../output_file.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using quorlin::testing::runQuorlin;
namespace g4 = quorlin::g4fixture;
namespace fs = std::filesystem;
namespace batch = quorlin::cli::batch;

// A 512 × 256 drawing chosen by seed, wrapped as a tiled G4 document file.
std::vector<uint8_t> smallDrawing(uint32_t seed) {
  const g4::Bilevel picture = g4::makeDrawing(512, 256, seed);
  return g4::edmicsFile(512, 256, g4::edmicsEntries(picture, {}));
}

// The files under `folder`, as paths relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
  // A missing folder gives an empty set, so a refused run can be checked against empty output.
  std::set<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder).string());
  return files;
}

// Each test works in its own temporary directory held by dir_.
class Batch : public ::testing::Test {
 protected:
  // `count` drawings under src/, half of them in src/sub/.
  std::set<std::string> makeDrawings(int count) {
    std::set<std::string> outputs;
    fs::create_directories(dir_.file("src/sub"));
    const std::vector<uint8_t> bytes = smallDrawing(3);
    for (int i = 0; i < count; ++i) {
      // Odd indices go into sub/, e.g. i = 0 gives d0 and i = 1 gives sub/d1; the expected outputs
      // keep that relative path with a .png extension.
      const std::string name = (i % 2 ? "sub/d" : "d") + std::to_string(i);
      quorlin::testing::writeFileBytes(dir_.file("src/" + name + ".tg4"), bytes);
      outputs.insert(name + ".png");
    }
    return outputs;
  }
  quorlin::testing::ProgramRun run(const std::string& args, const std::string& scratch = "") {
    // Each run works in the temporary directory unless given a scratch folder, which keeps
    // concurrent shards apart.
    const std::string where = scratch.empty() ? dir_.path() : scratch;
    return runQuorlin(args, where);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }

  quorlin::testing::TempDir dir_;
};

// 30 files split over 3 shards, so each shard should report exactly 10 done.
TEST_F(Batch, ThreeShardsSideBySideCoverEachFileOnce) {
  const std::set<std::string> expected = makeDrawings(30);
  std::vector<std::future<quorlin::testing::ProgramRun>> shards;
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(path("scratch" + std::to_string(i)));
    // launch::async makes the three shards really run side by side, each with its own output and
    // scratch folder.
    shards.push_back(std::async(std::launch::async, [this, i] {
      return run("convert " + path("src") + " --out-dir " + path("out" + std::to_string(i)) +
                     " --to png --jobs 2 --shard " + std::to_string(i) + "/3",
                 path("scratch" + std::to_string(i)));
    }));
  }
  std::set<std::string> covered;
  size_t total = 0;
  for (int i = 0; i < 3; ++i) {
    const auto result = shards[i].get();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("done 10, skipped 0, failed 0"), std::string::npos) << result.out;
    const auto files = filesUnder(path("out" + std::to_string(i)));
    total += files.size();
    covered.insert(files.begin(), files.end());
  }
  // A total of 30 with a union equal to all 30 names means no file was made twice and none was
  // missed.
  EXPECT_EQ(total, 30u);
  EXPECT_EQ(covered, expected);
}

TEST_F(Batch, SecondRunSkipsWhatIsUpToDateAndRedoesWhatChanged) {
  const std::set<std::string> expected = makeDrawings(6);
  const std::string args = "convert " + path("src") + " --out-dir " + path("out") + " --to pbm";
  auto first = run(args);
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("done 6, skipped 0, failed 0"), std::string::npos) << first.out;
  std::set<std::string> pbm;
  // d0.png becomes d0.pbm: the last three characters are replaced.
  for (std::string name : expected) pbm.insert(name.replace(name.size() - 3, 3, "pbm"));
  EXPECT_EQ(filesUnder(path("out")), pbm);
  // A second run over unchanged sources finds all six outputs up to date.
  EXPECT_NE(run(args).out.find("done 0, skipped 6, failed 0"), std::string::npos);
  // Moving the source's time an hour ahead makes it newer than its output, so exactly that one
  // file is redone.
  fs::last_write_time(path("src/sub/d1.tg4"), fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_NE(run(args).out.find("done 1, skipped 5, failed 0"), std::string::npos);
}

TEST_F(Batch, DamagedFileFailsWithTheSingleFileReasonWhileOthersSucceed) {
  makeDrawings(4);
  std::vector<uint8_t> damaged = smallDrawing(5);
  // Cut to 40 bytes so the file cannot be read.
  damaged.resize(40);
  quorlin::testing::writeFileBytes(path("src/broken.tg4"), damaged);
  const auto single = run("convert " + path("src/broken.tg4") + " -o " + path("single.png"));
  ASSERT_EQ(single.status, 1);
  const std::string prefix = "quorlin: " + path("src/broken.tg4") + ": ";
  // rfind with position 0 is a prefix test: the error must begin with the program name and the
  // file.
  ASSERT_EQ(single.err.rfind(prefix, 0), 0u) << single.err;
  // The reason is the rest of the first line, reused below to check that the batch reports the
  // same words.
  const std::string reason = single.err.substr(prefix.size(), single.err.find('\n') - prefix.size());
  ASSERT_FALSE(reason.empty());

  const auto result = run("convert " + path("src") + " --out-dir " + path("out") + " --to png");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("failed " + path("src/broken.tg4") + ": " + reason), std::string::npos)
      << result.out << "\nsingle: " << single.err;
  EXPECT_NE(result.out.find("done 4, skipped 0, failed 1"), std::string::npos) << result.out;
  // Four outputs for the four good drawings and none for the broken one.
  EXPECT_EQ(filesUnder(path("out")).size(), 4u);  // no partial output of the damaged one
}

// A worker that hangs on a file is stopped at the time limit and one that
// crashes is replaced; each file is failed with what happened, and the other
// files are made. The test plug-in hangs on names with "hang" and aborts on
// names with "crash".
TEST_F(Batch, HungAndCrashedWorkersFailTheirFileAndTheRestIsMade) {
  fs::create_directories(path("src"));
  for (const char* name : {"64x32.tst", "64x40.tst", "64x32-hang.tst", "64x32-crash.tst", "64x48.tst"})
    quorlin::testing::writeFileBytes(path(std::string("src/") + name), {});
  const std::string plugins = std::string(QUORLIN_BINARY_DIR) + "/test-plugins";
  // --timeout 1 is the limit named in the hang message; --jobs 2 runs two workers so the crash and
  // hang replace workers mid-run.
  const auto result = run("convert " + path("src") + " --out-dir " + path("out") + " --to pbm --jobs 2 --timeout 1" +
                          " --filters " + plugins + " --quiet");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("done 3, skipped 0, failed 2"), std::string::npos) << result.out << result.err;
  EXPECT_NE(result.out.find("failed " + path("src/64x32-hang.tst") + ": took longer than 1 s; its worker was stopped"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("failed " + path("src/64x32-crash.tst") + ": the worker ended on signal "), std::string::npos)
      << result.out;
  // Only the three plain files produce outputs.
  EXPECT_EQ(filesUnder(path("out")), (std::set<std::string>{"64x32.pbm", "64x40.pbm", "64x48.pbm"}));
}

TEST_F(Batch, OutputThatIsItsOwnSourceIsRefused) {
  const std::string picture = quorlin::testing::testDataDir() + "/bmp/g/pal8.bmp";
  const std::vector<uint8_t> original = quorlin::testing::readFileBytes(picture);
  fs::create_directories(path("src"));
  fs::copy_file(picture, path("src/a.bmp"));
  fs::create_directories(path("linked"));
  fs::create_symlink(path("src/a.bmp"), path("linked/a.bmp"));
  fs::create_directories(path("hard"));
  fs::create_hard_link(path("src/a.bmp"), path("hard/a.bmp"));
  // Every folder here leads back to the source itself: the same folder, a path through "..", a
  // symbolic link and a hard link; each run must be refused and leave the source's bytes
  // unchanged.
  for (const std::string& outDir : {path("src"), path("src/../src"), path("linked"), path("hard")}) {
    SCOPED_TRACE(outDir);
    const auto result = run("convert " + path("src/a.bmp") + " " + path("src/a.bmp") + " --out-dir " + outDir + " --to bmp");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("would replace the source"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(quorlin::testing::readFileBytes(path("src/a.bmp")), original);
  }
  // Nor is a folder where the output goes taken for an output up to date.
  fs::create_directories(path("out/a.png"));
  // A folder named like the output must not count as an up-to-date output.
  const auto folder = run("convert " + path("src/a.bmp") + " --out-dir " + path("out") + " --to png");
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.out.find("a folder stands where its output goes"), std::string::npos) << folder.out;
}

// What a worker that died was writing is removed by the name its convert
// writes under, and no other worker's file goes with it.
TEST_F(Batch, DeadWorkersTemporaryFilesAreRemovedAndNoOthers) {
  fs::create_directories(path("out"));
  const std::string output = path("out/d.png");
  // The temporary name worker 12 would use for d.png.
  const std::string mine = quorlin::cli::temporaryPathFor(output, 12);
  // The output itself, another worker's temporary file, worker 12's temporary for a different
  // output, and an unrelated extension must all survive.
  const std::string others[] = {output, quorlin::cli::temporaryPathFor(output, 123),
                                quorlin::cli::temporaryPathFor(path("out/e.png"), 12), path("out/d.bmp")};
  // mine + ".tmp" is also written; as it is not among others, the check expects removeLeftovers to
  // remove it.
  for (const std::string& name : {mine, mine + ".tmp", others[0], others[1], others[2], others[3]})
    std::ofstream(name) << "x";
  batch::removeLeftovers(output, 12);
  std::set<std::string> left;
  for (const std::string& name : others) left.insert(fs::path(name).filename().string());
  EXPECT_EQ(filesUnder(path("out")), left);
}

// A worker that died making a quick view leaves the earlier one back in
// place, or none at all: never its own, perhaps half written, which a later
// run would take for up to date.
TEST_F(Batch, DeadWorkersQuickViewsGiveWayToTheEarlierOne) {
  const std::string quickView = path("d.XQV");
  // A quick view kept aside by worker 123 must be left alone.
  const std::string otherWorkers = quorlin::cli::keptAsidePathFor(quickView, 123);
  std::ofstream(otherWorkers) << "other";
  std::ofstream(quickView) << "half";
  std::ofstream(quorlin::cli::keptAsidePathFor(quickView, 12)) << "earlier";
  // With worker 12's earlier copy kept aside, the half-written one is replaced by it.
  batch::restoreQuickView(quickView, 12);
  EXPECT_EQ(quorlin::testing::readTextFile(quickView), "earlier");
  std::ofstream(quickView, std::ios::trunc) << "half";
  // Nothing kept aside this time, so the half-written quick view is removed rather than left
  // looking up to date.
  batch::restoreQuickView(quickView, 12);
  EXPECT_FALSE(fs::exists(quickView));
  // Only the other worker's kept-aside file remains in the directory.
  EXPECT_EQ(filesUnder(dir_.path()), std::set<std::string>{fs::path(otherWorkers).filename().string()});
}

TEST_F(Batch, BatchQuickViewsAreWrittenBesideTheDocuments) {
  makeDrawings(3);
  const auto result = run("quickview " + path("src") + " --width 60 --height 80 --quiet");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("done 3, skipped 0, failed 0"), std::string::npos) << result.out;
  // Quick views sit beside their documents, sub/ included, not in an output folder.
  for (const char* name : {"src/d0.XQV", "src/sub/d1.XQV", "src/d2.XQV"}) EXPECT_TRUE(fs::exists(path(name))) << name;
  // A second run finds all three quick views up to date.
  EXPECT_NE(run("quickview " + path("src")).out.find("done 0, skipped 3, failed 0"), std::string::npos);
}

// A folder with nothing the filters read is no success: the user named the
// wrong folder, or files the filters do not know.
TEST_F(Batch, AFolderWithNothingToReadIsSaidSo) {
  fs::create_directories(path("notes"));
  quorlin::testing::writeFileBytes(path("notes/readme.txt"), {'h', 'i'});
  for (const std::string& args : {"quickview " + path("notes"),
                                  "convert " + path("notes") + " --out-dir " + path("out") + " --to png"}) {
    SCOPED_TRACE(args);
    const auto result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no file to do: none found with an extension the filters read (."), std::string::npos)
        << result.err;
  }
  // A run with nothing to do creates no output folder.
  EXPECT_FALSE(fs::exists(path("out")));
}

TEST_F(Batch, BadBatchOptionsAreUsageErrors) {
  makeDrawings(1);
  const std::string src = path("src");
  // Each line must be a usage error, exit 2: shard index not below the count (3/3, 0/0), a shard
  // without a count or with a negative index, an unknown format, no --out-dir, zero jobs, a
  // negative or non-numeric timeout, --out-dir for quickview, a zero width, and -o with a folder.
  for (const std::string& args : {
           "convert " + src + " --out-dir " + path("out") + " --to png --shard 3/3",
           "convert " + src + " --out-dir " + path("out") + " --to png --shard 0/0",
           "convert " + src + " --out-dir " + path("out") + " --to png --shard 1",
           "convert " + src + " --out-dir " + path("out") + " --to png --shard -1/2",
           "convert " + src + " --out-dir " + path("out") + " --to gif",
           "convert " + src + " --to png",
           "convert " + src + " --out-dir " + path("out") + " --to png --jobs 0",
           "convert " + src + " --out-dir " + path("out") + " --to png --timeout -1",
           "convert " + src + " --out-dir " + path("out") + " --to png --timeout soon",
           "quickview " + src + " --out-dir " + path("out"),
           "quickview " + src + " --width 0",
           "convert " + src + " -o " + path("x.png"),
       }) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args).status, 2);
  }
  const auto noScheduler = run("convert " + src + " --out-dir " + path("out") + " --to png --shard auto");
  EXPECT_EQ(noScheduler.status, 2);
  EXPECT_NE(noScheduler.err.find("SLURM_ARRAY_TASK_ID"), std::string::npos) << noScheduler.err;
  // Usage errors stop the run before any output folder is made.
  EXPECT_FALSE(fs::exists(path("out")));
}

TEST(BatchShard, AutoReadsSlurmArraysAndIndexedJobs) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    bool valid;
    size_t index, count;
  };
  // Worked values: ID 5 with MIN 4 gives index 1 of 3; ID 6, MIN 2, STEP 2 gives (6−2)/2 = 2; ID
  // 9, MIN 3, MAX 12, STEP 3 gives index 2 and count (12−3)/3+1 = 4; ID 7 with MIN 4 gives 3, not
  // below 3, so invalid; an index without a count or not below it is invalid.
  const Case cases[] = {
      {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "4"}}, true, 1, 3},
      {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, true, 0, 4},
      {{{"SLURM_ARRAY_TASK_ID", "6"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "2"}, {"SLURM_ARRAY_TASK_STEP", "2"}}, true, 2, 3},
      {{{"SLURM_ARRAY_TASK_ID", "9"}, {"SLURM_ARRAY_TASK_MIN", "3"}, {"SLURM_ARRAY_TASK_MAX", "12"}, {"SLURM_ARRAY_TASK_STEP", "3"}}, true, 2, 4},
      {{{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MIN", "4"}}, false, 0, 0},
      {{{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, false, 0, 0},
      {{{"JOB_COMPLETION_INDEX", "2"}, {"QUORLIN_SHARD_COUNT", "5"}}, true, 2, 5},
      {{{"JOB_COMPLETION_INDEX", "5"}, {"QUORLIN_SHARD_COUNT", "5"}}, false, 0, 0},
      {{{"JOB_COMPLETION_INDEX", "1"}}, false, 0, 0},
      {{}, false, 0, 0},
  };
  const char* names[] = {"SLURM_ARRAY_TASK_ID",   "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_MAX",
                         "SLURM_ARRAY_TASK_STEP", "JOB_COMPLETION_INDEX",   "QUORLIN_SHARD_COUNT"};
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    std::vector<std::unique_ptr<quorlin::testing::EnvSetting>> settings;
    // Every variable is cleared first so only the case's own settings are seen, whatever the
    // surrounding environment holds.
    for (const char* name : names) settings.push_back(std::make_unique<quorlin::testing::EnvSetting>(name, nullptr));
    for (const auto& [name, value] : cases[c].env)
      settings.push_back(std::make_unique<quorlin::testing::EnvSetting>(name, value));
    const batch::AutoShard got = batch::shardFromEnvironment();
    ASSERT_EQ(got.shard.has_value(), cases[c].valid) << got.problem;
    if (got.shard) {
      EXPECT_EQ(got.shard->index, cases[c].index);
      EXPECT_EQ(got.shard->count, cases[c].count);
    } else {
      EXPECT_FALSE(got.problem.empty());
    }
  }
}

// The worker run directly, as a batch runs it: 1,000 conversions of a
// drawing, its resident size after the 10th and after the last.
TEST_F(Batch, WorkerHoldsNoMoreMemoryAfterAThousandFilesThanAfterTen) {
#if defined(__SANITIZE_ADDRESS__)
  // The engine loads and unloads the plug-ins for each file, and
  // AddressSanitizer keeps part of what each load registers (about 400 KiB).
  GTEST_SKIP() << "AddressSanitizer's own records grow with every module load";
#endif
  quorlin::testing::writeFileBytes(path("d.tg4"), smallDrawing(9));
  std::string requests;
  for (int i = 0; i < 1000; ++i) {
    // A request: the source and the output, each ended by a NUL.
    requests += path("d.tg4") + '\0' + path("out/d" + std::to_string(i % 3) + ".png") + '\0';
  }
  std::ofstream(path("requests"), std::ios::binary) << requests;
  // The requests reach the worker on standard input, as a batch feeds it.
  const auto result = run("batch-worker convert < " + path("requests"));
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<long> resident;
  std::istringstream lines(result.out);
  // Each output line is one conversion's status followed by the worker's resident size in KiB.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int status = -1;
    long kib = 0;
    fields >> status >> kib;
    ASSERT_EQ(status, 0) << line;
    resident.push_back(kib);
  }
  ASSERT_EQ(resident.size(), 1000u);
  ASSERT_GT(resident[9], 0);
  // 10% growth is tolerated: e.g. 20,000 KiB after the 10th file allows at most 22,000 after the
  // 1,000th.
  EXPECT_LE(resident[999], resident[9] + resident[9] / 10) << "after 10: " << resident[9] << " KiB";
}

}  // namespace
