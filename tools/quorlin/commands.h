// The commands of the command-line host. Each returns the process's exit
// status: 0 done, 1 the file or the work failed (one line on stderr), 2 usage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "view_render.h"

namespace quorlin::cli {

struct Options {
  std::string command;
  std::string file;
  std::string output;
  std::string filterFolder;  // empty: the modules' own folder
  std::optional<int32_t> page;
  ViewRequest view;
  bool sizeGiven = false;
  int32_t quickWidth = 120;
  int32_t quickHeight = 160;
  bool mono = false;
  bool displayed = false;
  bool quiet = false;  // no progress line
  std::string printer;  // print: a CUPS destination
  std::string pdf;      // print: a PDF file
  std::string paper;    // print: the paper of --printer or --pdf
  int32_t dpi = 0;      // print: the resolution of --printer or --pdf
};

int runFilters(const Options& options);
int runInfo(const Options& options);
int runConvert(const Options& options);
int runDrawList(const Options& options);
int runRender(const Options& options);
int runQuickView(const Options& options);
int runPrint(const Options& options);

// The quick-view file of a document: its name with the extension replaced by
// ".XQV", or ".XQV" added when the name has none.
std::string quickViewPath(const std::string& document);

}  // namespace quorlin::cli
