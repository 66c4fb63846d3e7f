// The files of a batch and what becomes of each: the sources gathered from
// arguments, walked folders and list files, one shard of them, and for each
// source its output and whether it is due, up to date or refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::cli::batch {

// A source and the folder it was found under; `relative` is its path inside
// that folder (its name alone for a file named directly).
struct Source {
  std::filesystem::path path;
  std::filesystem::path relative;
};

// Which part of the sorted sources a run takes: every `count`-th from `index`.
struct Shard {
  size_t index = 0;
  size_t count = 1;
};

// "I/N", with I < N and N > 0; nothing when the text is not that.
std::optional<Shard> parseShard(const std::string& text);

// The shard the scheduler gave this task, or why there is none: a Slurm
// job array (SLURM_ARRAY_TASK_ID, _COUNT, _MIN, _STEP) or a Kubernetes indexed
// Job (JOB_COMPLETION_INDEX with QUORLIN_SHARD_COUNT).
struct AutoShard {
  std::optional<Shard> shard;
  std::string problem;
};
AutoShard shardFromEnvironment();

// Whether a file name ends in one of `extensions` (upper case, no dot).
bool readableByName(const std::filesystem::path& file, const std::vector<std::string>& extensions);

// The extensions a filter descriptor's extension field lists ("TG4", "TIF;TIFF").
std::vector<std::string> extensionsOf(const std::string& field);

struct Gathered {
  std::vector<Source> sources;  // sorted by path, no path twice
  std::vector<std::pair<std::string, std::string>> problems;  // a name that could not be read, and why
};

// The sources of `names` (files, and folders walked for files the filters
// read by extension) and of the list files (one path a line); folders equal
// to `skipFolder` (the output folder) are not walked.
Gathered gatherSources(const std::vector<std::string>& names, const std::vector<std::string>& listFiles,
                       const std::vector<std::string>& extensions, const std::filesystem::path& skipFolder);

// The sources of one shard, in their sorted order.
std::vector<Source> takeShard(const std::vector<Source>& sorted, Shard shard);

// The output a batch convert writes for `source` under `outDir`: its
// relative path with the extension replaced by `format`.
std::filesystem::path convertOutput(const Source& source, const std::filesystem::path& outDir,
                                    const std::string& format);

// Removes what worker `pid` was writing when it ended while making `output`:
// its temporary file, and any the writer made under that file's name.
void removeLeftovers(const std::filesystem::path& output, long pid);

// Puts back the quick view worker `pid` kept aside while making `quickView`,
// over whatever it left in its place; with none kept aside, removes what it
// left, which may be half written and would pass for up to date.
void restoreQuickView(const std::filesystem::path& quickView, long pid);

enum class Due { Make, UpToDate, Refused };

struct Decision {
  Due due = Due::Make;
  std::string reason;  // for Refused
};

// Whether `output` is to be made from `source`: refused when it is the
// source itself (by name, through another path, a link or a hard link),
// up to date when it exists and is not older than the source.
Decision decide(const std::filesystem::path& source, const std::filesystem::path& output);

}  // namespace quorlin::cli::batch
