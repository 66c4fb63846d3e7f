// Batch quick views and conversions: `quorlin quickview` and `quorlin convert`
// over many files, run by worker processes (the engine serves one document
// at a time in a process), one a core unless --jobs says otherwise.
#pragma once

#include <string>

#include "commands.h"

namespace quorlin::cli {

// Reads the options after the command into `options`; a message for the first bad one.
using OptionParser = const char* (*)(int argc, char** argv, Options& options);

// Whether the command line asks quickview or convert for a batch: more than
// one file, a folder, or any of the batch options.
bool isBatch(int argc, char** argv);

// `quorlin quickview|convert NAMES... [--from-list FILE]... [--out-dir DIR --to FORMAT]
//  [--shard I/N|auto] [--jobs N] [options of the command]`.
int runBatch(int argc, char** argv, OptionParser parse);

// The worker a batch starts: `quorlin batch-worker COMMAND [options]`. Reads
// requests (source NUL output NUL) on standard input, does each as the
// single-file command would, and answers each with a line on standard
// output: status, its resident size in KiB, and the command's messages.
int runBatchWorker(int argc, char** argv, OptionParser parse);

namespace batch {

// One answer of a worker.
struct Reply {
  int status = 1;
  long residentKiB = 0;
  std::string message;
};

std::string encodeRequest(const std::string& source, const std::string& output);
// Writes all of `text` to the pipe `fd`, across short writes and interruptions.
bool writeAll(int fd, const std::string& text);
// Parses one reply line (without its newline); nothing when it is not one.
bool decodeReply(const std::string& line, Reply& reply);

}  // namespace batch
}  // namespace quorlin::cli
