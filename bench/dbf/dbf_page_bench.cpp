// Time to make a page of a 1,000,000-record table (page 0, a middle page, the
// last page) against page 0 of a 1,000-record table with the same fields.
// A later page reads its records after one seek, so it should cost what a
// page of the small table costs; page 0 adds only the page table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dbf_document.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/platform/unique_handles.h"

using namespace quorlin;

namespace {

// A generated table's field: its name, dBASE type letter and width in bytes.
struct Field {
  const char* name;
  char type;
  uint8_t length;
};
// Each record is 1 + 20 + 10 + 8 + 1 + 30 = 70 bytes.
constexpr Field FIELDS[] = {{"NAME", 'C', 20}, {"AMOUNT", 'N', 10}, {"BOOKED", 'D', 8}, {"PAID", 'L', 1},
                            {"CITY", 'C', 30}};

// A field's text for one record, padded with spaces or cut to the field's width. Record 7 gives
// AMOUNT "      8.75", BOOKED "19970808", PAID "T" and NAME "NAME 0000007" padded to 20.
std::string recordValue(uint32_t record, const Field& field) {
  char text[64];
  switch (field.type) {
    case 'N': std::snprintf(text, sizeof text, "%10.2f", record * 1.25); break;
    case 'D': std::snprintf(text, sizeof text, "%04u%02u%02u", 1990 + record % 30, 1 + record % 12, 1 + record % 28); break;
    case 'L': return record % 3 ? "T" : "F";
    default: std::snprintf(text, sizeof text, "%s %07u", field.name, record); break;
  }
  std::string value = text;
  value.resize(field.length, ' ');
  return value;
}

// Writes a dBASE table: a 32-byte header with version 0x03, the record count at offset 4, header
// length at 8 and record length at 10. Then comes a 32-byte descriptor per field (name, type at
// 11, width at 16), the 0x0D terminator, the records and a closing 0x1A.
void writeTable(const std::string& path, uint32_t records) {
  std::vector<uint8_t> header(32, 0);
  header[0] = 0x03;
  putU32(&header[4], records);
  uint16_t recordLength = 1;
  std::vector<uint8_t> descriptors;
  for (const Field& field : FIELDS) {
    std::vector<uint8_t> descriptor(32, 0);
    std::copy(field.name, field.name + std::strlen(field.name), descriptor.begin());
    descriptor[11] = static_cast<uint8_t>(field.type);
    descriptor[16] = field.length;
    descriptors.insert(descriptors.end(), descriptor.begin(), descriptor.end());
    recordLength = static_cast<uint16_t>(recordLength + field.length);
  }
  // The header length counts the terminator: 32 + 5 x 32 + 1 = 193.
  putU16(&header[8], static_cast<uint16_t>(32 + descriptors.size() + 1));
  putU16(&header[10], recordLength);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(descriptors.data()), static_cast<std::streamsize>(descriptors.size()));
  out.put('\x0D');
  std::string record;
  for (uint32_t r = 1; r <= records; ++r) {
    // Each record opens with a space, the flag byte that the record length's starting 1 stands
    // for.
    record.assign(1, ' ');
    for (const Field& field : FIELDS) record.append(recordValue(r, field));
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  out.put('\x1A');
}

class Tables {
 public:
  // mkdtemp fills in the X's of the pattern in place, so it needs the string's writable buffer.
  // Both tables are written once, before any benchmark.
  Tables() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlin-dbf-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    writeTable(small(), 1000);
    writeTable(large(), 1000000);
  }
  ~Tables() { std::filesystem::remove_all(dir_); }
  std::string small() const { return dir_ + "/small.dbf"; }
  std::string large() const { return dir_ + "/large.dbf"; }

 private:
  std::string dir_;
};

// The page table, page pictures and state of one document, freed at the end.
class Document {
 public:
  // Only the file name is set; every other field starts zeroed.
  explicit Document(const std::string& path) { copyText(request_.fileName, path.c_str()); }
  ~Document() { release(); }
  FileRequest& request() { return request_; }
  // Takes the page's image out of the page table and leaves 0 in its place, so release does not
  // free it again. page must be below pageCount.
  HGLOBAL takeImage(uint16_t page) {
    GlobalLockGuard lock(request_.pageTable);
    auto* entries = reinterpret_cast<PageEntry*>(lock.data());
    return std::exchange(entries[page].image, 0);
  }
  // Frees every page's image, the page table and the document state, then zeroes the fields, so
  // the next page 0 starts from an empty request.
  void release() {
    if (request_.pageTable) {
      for (int32_t p = 0; p < request_.pageCount; ++p) GlobalFree(takeImage(static_cast<uint16_t>(p)));
    }
    GlobalFree(request_.pageTable);
    GlobalFree(request_.docState);
    request_.pageTable = request_.docState = 0;
    request_.pageCount = 0;
  }

 private:
  FileRequest request_{};
};

// Set in main before the benchmarks run.
const Tables* tables = nullptr;

// Each iteration makes page 0 from nothing, page table included; the release between iterations is
// left out of the timing.
void pageZero(benchmark::State& state, const std::string& path) {
  Document document(path);
  for (auto _ : state) {
    if (!dbf::makeDocumentPage(document.request(), 0).ok()) state.SkipWithError("page 0 failed");
    state.PauseTiming();
    document.release();
    state.ResumeTiming();
  }
}

// Page 0 is made once before the loop, so the page table exists and each iteration times only the
// chosen page. With 40 pages, the middle page is 20 and the last is 39.
void laterPage(benchmark::State& state, const std::string& path, bool last) {
  Document document(path);
  if (!dbf::makeDocumentPage(document.request(), 0).ok()) {
    state.SkipWithError("page 0 failed");
    return;
  }
  const int32_t pages = document.request().pageCount;
  const auto page = static_cast<uint16_t>(last ? pages - 1 : pages / 2);
  for (auto _ : state) {
    if (!dbf::makeDocumentPage(document.request(), page).ok()) state.SkipWithError("page failed");
    GlobalFree(document.takeImage(page));
  }
  // Shows which page was measured as a counter beside the result.
  state.counters["page"] = page;
}

void BM_Page0_1K(benchmark::State& state) { pageZero(state, tables->small()); }
void BM_Page0_1M(benchmark::State& state) { pageZero(state, tables->large()); }
void BM_MiddlePage_1M(benchmark::State& state) { laterPage(state, tables->large(), false); }
void BM_LastPage_1M(benchmark::State& state) { laterPage(state, tables->large(), true); }
BENCHMARK(BM_Page0_1K);
BENCHMARK(BM_Page0_1M);
BENCHMARK(BM_MiddlePage_1M);
BENCHMARK(BM_LastPage_1M);

// Prints as usual and keeps each benchmark's real and CPU time per iteration
// (the median when runs are repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real;
    double cpu;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A single run reports an iteration run. With repetitions, only the median aggregate is
      // kept, so the ratios use the median and not the last repetition.
      const bool usable = run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median";
      if (!run.error_occurred && usable)
        times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Tables made;
  tables = &made;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto base = reporter.times.find("BM_Page0_1K");
  // Without the base benchmark, for example when it is filtered out, no ratios are printed.
  if (base == reporter.times.end()) return 0;
  std::printf("\nagainst page 0 of the 1,000-record table (goal: later pages at most 1.5x):\n");
  std::printf("  %-18s %8s %8s\n", "", "real", "cpu");
  for (const char* name : {"BM_Page0_1M", "BM_MiddlePage_1M", "BM_LastPage_1M"}) {
    const auto it = reporter.times.find(name);
    if (it == reporter.times.end()) continue;
    // Each large-table benchmark's real and CPU time over page 0 of the small table.
    std::printf("  %-18s %7.2fx %7.2fx\n", name, it->second.real / base->second.real,
                it->second.cpu / base->second.cpu);
  }
  benchmark::Shutdown();
  return 0;
}
