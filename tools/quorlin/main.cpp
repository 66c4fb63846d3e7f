// quorlin: the command-line host. `render` hosts the viewer control; the other
// commands drive the engine as the control does.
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
#include "option_rules.h"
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

// Prints the problem, if any, then the full usage, both on stderr; returns 2, the usage exit
// status.
int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "quorlin: %s\n", problem);
  std::fputs(USAGE, stderr);
  return 2;
}

// Only the commands that read their options through parseOptions; help, --version, register,
// batch-worker, batched runs and dialog are dispatched before this check.
bool knownCommand(const std::string& command) {
  for (const char* name : {"filters", "info", "convert", "drawlist", "render", "quickview", "print", "view", "menu"})
    if (command == name) return true;
  return false;
}

}  // namespace

// The order of checks matters: help forms come first, so "quorlin render --help" shows help
// instead of failing as an unknown option.
int main(int argc, char** argv) {
  if (argc < 2) return usage(nullptr);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return printHelp();
  // "help" alone lists all commands, "help X" describes X, and more words are a usage error.
  if (std::strcmp(argv[1], "help") == 0)
    return argc == 2 ? printHelp() : argc == 3 ? printCommandHelp(argv[2]) : usage("help takes one command");
  // Only with exactly three words: "quorlin render a.qx --help" goes on to parseOptions, which
  // refuses --help.
  if (argc == 3 && std::strcmp(argv[2], "--help") == 0) return printCommandHelp(argv[1]);
  if (std::strcmp(argv[1], "--version") == 0)
    return argc == 2 ? runVersion() : usage("--version takes nothing");
  // register gets only the words after its own name.
  if (std::strcmp(argv[1], "register") == 0) return runRegister(argc - 2, argv + 2);
  // Both get the whole argv and the shared option reader, so they read options with the same rules
  // as a single file.
  if (std::strcmp(argv[1], "batch-worker") == 0) return runBatchWorker(argc, argv, parseOptions);
  if (isBatch(argc, argv)) return runBatch(argc, argv, parseOptions);
  if (std::strcmp(argv[1], "dialog") == 0) return runDialog(argc - 2, argv + 2);
  Options options;
  options.command = argv[1];
  if (!knownCommand(options.command)) {
    const std::string problem = "unknown command " + options.command;
    return usage(problem.c_str());
  }
  // Stops at the first bad option and shows its message with the usage.
  if (const char* problem = parseOptions(argc, argv, options)) return usage(problem);
  const std::string& c = options.command;
  // The only command here that needs no file.
  if (c == "filters") return runFilters(options);
  if (options.file.empty()) return usage("no file named");
  if (c == "info") return runInfo(options);
  // On this path convert writes one file, so it must be told where with -o.
  if (c == "convert") return options.output.empty() ? usage("convert needs -o OUT") : runConvert(options);
  if (c == "drawlist") return runDrawList(options);
  if (c == "render") return runRender(options);
  if (c == "quickview") return runQuickView(options);
  if (c == "print") return runPrint(options);
  if (c == "view") return runView(options);
  if (c == "menu") return runMenu(options);
  return usage("unknown command");
}
