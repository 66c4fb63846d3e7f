/*
 * Collects the source files of a batch run and plans what each becomes. Names, walked folders and
 * list files are merged into one list sorted by path with no path twice. That list is cut into a
 * shard, either given as "I/N" or read from a Slurm or Kubernetes job environment. For each source
 * the plan gives its output path and whether it is to be made, up to date or refused. It also
 * tidies what a finished worker left behind, given that worker's pid.
 */
#include "batch_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "output_file.h"

namespace quorlin::cli::batch {
namespace {

namespace fs = std::filesystem;

// A whole non-negative decimal number, nothing else.
std::optional<size_t> parseCount(const std::string& text) {
  // At most nine digits always fits an unsigned long, even a 32-bit one, so strtoul cannot
  // overflow; "" and "+3" are refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return static_cast<size_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// An unset variable and one that is not a plain count both give nothing.
std::optional<size_t> environmentCount(const char* name) {
  const char* value = std::getenv(name);
  return value ? parseCount(value) : std::nullopt;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void addSource(Gathered& gathered, const fs::path& path, const fs::path& relative) {
  gathered.sources.push_back({path.lexically_normal(), relative.lexically_normal()});
}

// Walks the whole tree, skipping folders it may not enter. Any other error on the way stops the
// walk of this folder and records one problem for it.
void walkFolder(Gathered& gathered, const fs::path& folder, const std::vector<std::string>& extensions,
                const fs::path& skipFolder) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) {
    gathered.problems.emplace_back(folder.string(), error.message());
    return;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      gathered.problems.emplace_back(folder.string(), error.message());
      return;
    }
    std::error_code ignored;
    // A folder that is the same as `skipFolder`, by any name, is not entered, so outputs written
    // there are not gathered as sources on a later run.
    if (it->is_directory(ignored) && !skipFolder.empty() && fs::equivalent(it->path(), skipFolder, ignored)) {
      it.disable_recursion_pending();
      continue;
    }
    // The relative path is taken from the walked folder, so "in/scans/a.tif" under "in" keeps
    // "scans/a.tif".
    if (it->is_regular_file(ignored) && readableByName(it->path(), extensions))
      addSource(gathered, it->path(), it->path().lexically_relative(folder));
  }
}

void addName(Gathered& gathered, const std::string& name, const std::vector<std::string>& extensions,
             const fs::path& skipFolder) {
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  // A name that cannot be examined is reported the same way as one that is absent.
  if (error || !fs::exists(status)) {
    gathered.problems.emplace_back(name, "no such file or folder");
    return;
  }
  if (fs::is_directory(status)) walkFolder(gathered, name, extensions, skipFolder);
  else addSource(gathered, name, fs::path(name).filename());
}

void readList(Gathered& gathered, const std::string& listFile, const std::vector<std::string>& extensions,
              const fs::path& skipFolder) {
  std::ifstream in(listFile);
  if (!in) {
    gathered.problems.emplace_back(listFile, "the list cannot be read");
    return;
  }
  for (std::string line; std::getline(in, line);) {
    // Drops the carriage return of a CRLF list, so that "a.tif\r" does not name a file that does
    // not exist; blank lines are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) addName(gathered, line, extensions, skipFolder);
  }
}

}  // namespace

// "2/4" gives index 2 of 4. "4/4", "0/0", "2/" and "2" give nothing.
std::optional<Shard> parseShard(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto index = parseCount(text.substr(0, slash));
  const auto count = parseCount(text.substr(slash + 1));
  if (!index || !count || *count == 0 || *index >= *count) return std::nullopt;
  return Shard{*index, *count};
}

AutoShard shardFromEnvironment() {
  // Once SLURM_ARRAY_TASK_ID is set, Slurm decides the result, even when it is unreadable; the
  // Kubernetes variables are not tried.
  if (std::getenv("SLURM_ARRAY_TASK_ID")) {
    const auto id = environmentCount("SLURM_ARRAY_TASK_ID");
    const size_t min = environmentCount("SLURM_ARRAY_TASK_MIN").value_or(0);
    const size_t step = environmentCount("SLURM_ARRAY_TASK_STEP").value_or(1);
    // Slurm before 18.08 gives no count; the range and step give it.
    auto count = environmentCount("SLURM_ARRAY_TASK_COUNT");
    const auto max = environmentCount("SLURM_ARRAY_TASK_MAX");
    // With MIN=1, MAX=9 and STEP=2, count is (9-1)/2+1 = 5.
    if (!count && max && step > 0 && *max >= min) count = (*max - min) / step + 1;
    // In that array, ID=5 is index (5-1)/2 = 2. ID=4 is refused because (4-1)%2 is not 0, and
    // ID=11 is refused because 10/2 = 5 is not below 5.
    if (!id || !count || *count == 0 || step == 0 || *id < min || (*id - min) % step != 0 ||
        (*id - min) / step >= *count)
      return {std::nullopt, "the Slurm array task (SLURM_ARRAY_TASK_ID, _COUNT, _MIN, _STEP) is not a valid shard"};
    return {Shard{(*id - min) / step, *count}, {}};
  }
  if (std::getenv("JOB_COMPLETION_INDEX")) {
    const auto index = environmentCount("JOB_COMPLETION_INDEX");
    const auto count = environmentCount("QUORLIN_SHARD_COUNT");
    if (!index || !count || *count == 0 || *index >= *count)
      return {std::nullopt,
              "the indexed Job's JOB_COMPLETION_INDEX and QUORLIN_SHARD_COUNT (its completions) are not a valid shard"};
    return {Shard{*index, *count}, {}};
  }
  return {std::nullopt,
          "--shard auto found no task index: set by a Slurm job array (SLURM_ARRAY_TASK_ID) or a Kubernetes "
          "indexed Job (JOB_COMPLETION_INDEX with QUORLIN_SHARD_COUNT)"};
}

std::vector<std::string> extensionsOf(const std::string& field) {
  std::vector<std::string> extensions;
  std::string current;
  // The appended ";" flushes the last name. "*.tif; *.TIFF" gives TIF and TIFF, because '.' and
  // '*' are dropped wherever they stand.
  for (char c : field + ";") {
    if (c == ';' || c == ',' || c == ' ') {
      if (!current.empty()) extensions.push_back(upper(current));
      current.clear();
    } else if (c != '.' && c != '*') {
      current += c;
    }
  }
  return extensions;
}

bool readableByName(const fs::path& file, const std::vector<std::string>& extensions) {
  const std::string ext = file.extension().string();
  // extension() keeps the dot, so a size under 2 means no extension or a bare trailing dot;
  // "a.tif" is compared as "TIF".
  if (ext.size() < 2) return false;
  return std::find(extensions.begin(), extensions.end(), upper(ext.substr(1))) != extensions.end();
}

Gathered gatherSources(const std::vector<std::string>& names, const std::vector<std::string>& listFiles,
                       const std::vector<std::string>& extensions, const fs::path& skipFolder) {
  Gathered gathered;
  for (const std::string& name : names) addName(gathered, name, extensions, skipFolder);
  for (const std::string& list : listFiles) readList(gathered, list, extensions, skipFolder);
  auto& sources = gathered.sources;
  // The sort is stable, so when one path is gathered twice, `unique` keeps the copy found first.
  // Names come before lists, so a named entry's `relative` wins over a list's.
  std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  sources.erase(std::unique(sources.begin(), sources.end(),
                            [](const Source& a, const Source& b) { return a.path == b.path; }),
                sources.end());
  return gathered;
}

// `shard.count` must be positive, as both shard sources ensure. Index 1 of 3 over seven sources
// takes positions 1 and 4; an index past the end takes nothing.
std::vector<Source> takeShard(const std::vector<Source>& sorted, Shard shard) {
  std::vector<Source> taken;
  for (size_t i = shard.index; i < sorted.size(); i += shard.count) taken.push_back(sorted[i]);
  return taken;
}

fs::path convertOutput(const Source& source, const fs::path& outDir, const std::string& format) {
  fs::path relative = source.relative;
  // A relative path that climbs out (a list entry "../x") keeps its name alone.
  if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") relative = relative.filename();
  // replace_extension adds the dot itself: "scans/a.tif" with "png" becomes outDir/scans/a.png.
  return outDir / relative.replace_extension(format);
}

void removeLeftovers(const fs::path& output, long pid) {
  const fs::path temporary = temporaryPathFor(output.string(), pid);
  const std::string name = temporary.filename().string();
  std::error_code error;
  // Only the temporary file's own folder is looked at. An error while reading it ends the scan
  // quietly, and failed removals are ignored.
  for (fs::directory_iterator it(temporary.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string other = it->path().filename().string();
    // Another worker's name may start with this one's: "x.part-12" and "x.part-123".
    const bool longerPid = other.size() > name.size() && std::isdigit(static_cast<unsigned char>(other[name.size()]));
    // Removes the temporary file and any name that extends it, such as a suffix the writer added.
    if (other.rfind(name, 0) != 0 || longerPid) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

void restoreQuickView(const fs::path& quickView, long pid) {
  const fs::path earlier = keptAsidePathFor(quickView.string(), pid);
  std::error_code error;
  // Errors from both the rename and the removal are ignored, so a failure leaves the quick view as
  // the worker left it.
  if (fs::exists(earlier, error)) fs::rename(earlier, quickView, error);
  else fs::remove(quickView, error);
}

Decision decide(const fs::path& source, const fs::path& output) {
  struct stat sourceStat {};
  struct stat outputStat {};
  if (::stat(source.c_str(), &sourceStat) != 0) return {Due::Make, {}};  // the worker reports it
  // The plain name comparison runs first. It also catches an output that does not exist yet, which
  // a check through the file system may not see.
  if (source.lexically_normal() == output.lexically_normal())
    return {Due::Refused, "the output would replace the source"};
  if (!checkOutputIsNotSource(source.string(), output.string()))
    return {Due::Refused, "the output would replace the source (the same file by another name)"};
  // A missing output is simply due.
  if (::stat(output.c_str(), &outputStat) != 0) return {Due::Make, {}};
  if (S_ISDIR(outputStat.st_mode)) return {Due::Refused, "a folder stands where its output goes"};
  const auto newer = [](const timespec& a, const timespec& b) {
    // Equal times count as newer, so an output stamped with the same second and nanosecond as its
    // source is up to date.
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
  };
  if (newer(outputStat.st_mtim, sourceStat.st_mtim)) return {Due::UpToDate, {}};
  return {Due::Make, {}};
}

}  // namespace quorlin::cli::batch
