// quorlin: the command-line host. `render` hosts the viewer control; the other
// commands drive the engine as the control does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch.h"
#include "commands.h"
#include "dialog_command.h"
#include "help.h"
#include "menu_command.h"
#include "module_commands.h"
#include "view_command.h"

namespace {

using namespace quorlin;
using namespace quorlin::cli;

constexpr char USAGE[] =
    "usage: quorlin filters [--filters DIR]\n"
    "       quorlin info FILE\n"
    "       quorlin convert FILE -o OUT.pbm|OUT.png|OUT.bmp [--page N]\n"
    "       quorlin convert FILE|DIR... [--from-list LIST] --out-dir DIR --to png|pbm|bmp [--shard I/N|auto]\n"
    "                       [--jobs N] [--page N]\n"
    "       quorlin drawlist FILE [--page N]\n"
    "       quorlin render FILE -o OUT.png --size WxH [--page N] [--rotate DEG] [--zoom Z]...\n"
    "                      [--origin X,Y] [--raster-scale normal|preserve-black|scale-to-gray]\n"
    "       quorlin quickview FILE [--width W] [--height H] [--mono] [--displayed --size WxH ...]\n"
    "       quorlin quickview FILE|DIR... [--from-list LIST] [--shard I/N|auto] [--jobs N] [options]\n"
    "       quorlin print FILE [--printer NAME | --pdf OUT.pdf] [--paper P] [--dpi N] [--size WxH ...]\n"
    "       quorlin register [--unregister] [MODULE]\n"
    "       quorlin --version\n"
    "       quorlin menu FILE [--page N] [--size WxH]\n"
    "       quorlin dialog filters|about|properties|menu [FILE] -o OUT.png\n"
    "       quorlin view FILE [--page N] [--size WxH] [--rotate DEG] [--zoom Z]... [--origin X,Y]\n"
    "                    [--raster-scale ...]   (a window for a person; closes with the window)\n"
    "every command takes --filters DIR to read plug-ins from another folder, and --quiet\n"
    "quorlin --help, quorlin help COMMAND: what the commands do\n";

int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "quorlin: %s\n", problem);
  std::fputs(USAGE, stderr);
  return 2;
}

bool parseInt(const char* text, int32_t& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool parsePair(const char* text, char separator, double& a, double& b) {
  char* end = nullptr;
  a = std::strtod(text, &end);
  if (end == text || *end != separator) return false;
  const char* second = end + 1;
  b = std::strtod(second, &end);
  return end != second && *end == '\0';
}

// The largest picture side --size asks for.
constexpr int32_t MAX_VIEW_SIDE = 65535;

// A message for a bad --size, or null when it is read into width and height.
const char* parseSize(const char* text, int32_t& width, int32_t& height) {
  double w = 0, h = 0;
  if (!parsePair(text, 'x', w, h) || w < 1 || h < 1 || w != std::floor(w) || h != std::floor(h))
    return "--size takes WxH, e.g. 800x600";
  if (w > MAX_VIEW_SIDE || h > MAX_VIEW_SIDE) return "--size is over the limit of 65535x65535";
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return nullptr;
}

bool knownCommand(const std::string& command) {
  for (const char* name : {"filters", "info", "convert", "drawlist", "render", "quickview", "print", "view", "menu"})
    if (command == name) return true;
  return false;
}

// Reads the options after the command; a message for the first bad one.
const char* parseOptions(int argc, char** argv, Options& o) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    auto next = [&]() { return argv[++i]; };
    if (arg == "-o" && hasValue) o.output = next();
    else if (arg == "--filters" && hasValue) o.filterFolder = next();
    else if (arg == "--page" && hasValue) {
      int32_t page = 0;
      if (!parseInt(next(), page) || page < 0) return "--page takes a page number from 0";
      o.page = page;
    } else if (arg == "--size" && hasValue) {
      if (const char* problem = parseSize(next(), o.view.width, o.view.height)) return problem;
      o.sizeGiven = true;
    } else if (arg == "--rotate" && hasValue) {
      char* end = nullptr;
      const char* value = next();
      o.view.rotation = std::strtod(value, &end);
      if (end == value || *end != '\0') return "--rotate takes degrees";
    } else if (arg == "--zoom" && hasValue) o.view.zooms.push_back(next());
    else if (arg == "--origin" && hasValue) {
      double x = 0, y = 0;
      if (!parsePair(next(), ',', x, y)) return "--origin takes X,Y";
      o.view.origin = std::make_pair(x, y);
    } else if (arg == "--raster-scale" && hasValue) {
      const std::string mode = next();
      if (mode == "normal") o.view.rasterFlags = 0;
      else if (mode == "preserve-black") o.view.rasterFlags = RENDER_PRESERVE_BLACK;
      else if (mode == "scale-to-gray") o.view.rasterFlags = RENDER_SCALE_TO_GRAY;
      else return "--raster-scale takes normal, preserve-black or scale-to-gray";
    } else if (arg == "--width" && hasValue) {
      if (!parseInt(next(), o.quickWidth)) return "--width takes a number";
    } else if (arg == "--height" && hasValue) {
      if (!parseInt(next(), o.quickHeight)) return "--height takes a number";
    } else if (arg == "--printer" && hasValue) o.printer = next();
    else if (arg == "--pdf" && hasValue) o.pdf = next();
    else if (arg == "--paper" && hasValue) o.paper = next();
    else if (arg == "--dpi" && hasValue) {
      if (!parseInt(next(), o.dpi)) return "--dpi takes a number";
    } else if (arg == "--mono") o.mono = true;
    else if (arg == "--displayed") o.displayed = true;
    else if (arg == "--quiet") o.quiet = true;
    else if (!arg.empty() && arg[0] != '-' && o.file.empty()) o.file = arg;
    else return "unknown or incomplete option";
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(nullptr);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return printHelp();
  if (std::strcmp(argv[1], "help") == 0)
    return argc == 2 ? printHelp() : argc == 3 ? printCommandHelp(argv[2]) : usage("help takes one command");
  if (argc == 3 && std::strcmp(argv[2], "--help") == 0) return printCommandHelp(argv[1]);
  if (std::strcmp(argv[1], "--version") == 0)
    return argc == 2 ? runVersion() : usage("--version takes nothing");
  if (std::strcmp(argv[1], "register") == 0) return runRegister(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "batch-worker") == 0) return runBatchWorker(argc, argv, parseOptions);
  if (isBatch(argc, argv)) return runBatch(argc, argv, parseOptions);
  if (std::strcmp(argv[1], "dialog") == 0) return runDialog(argc - 2, argv + 2);
  Options options;
  options.command = argv[1];
  if (!knownCommand(options.command)) {
    const std::string problem = "unknown command " + options.command;
    return usage(problem.c_str());
  }
  if (const char* problem = parseOptions(argc, argv, options)) return usage(problem);
  const std::string& c = options.command;
  if (c == "filters") return runFilters(options);
  if (options.file.empty()) return usage("no file named");
  if (c == "info") return runInfo(options);
  if (c == "convert") return options.output.empty() ? usage("convert needs -o OUT") : runConvert(options);
  if (c == "drawlist") return runDrawList(options);
  if (c == "render") return runRender(options);
  if (c == "quickview") return runQuickView(options);
  if (c == "print") return runPrint(options);
  if (c == "view") return runView(options);
  if (c == "menu") return runMenu(options);
  return usage("unknown command");
}
