/*
 * Holds each command's help as a constant table and prints it. printHelp lists every command's
 * name and summary, then the options all commands share. printCommandHelp prints one command's
 * synopsis and details and adds the view options for render, view and quickview. convert and
 * quickview append the shared BATCH_DETAILS text to their details by string-literal concatenation.
 * An unknown command name prints an error and returns the usage status 2; every other case returns
 * 0.
 */
#include "help.h"

#include <cstdio>
#include <cstring>

namespace quorlin::cli {
namespace {

// Each field is a literal; details end in a newline, because printCommandHelp prints them with
// nothing after.
struct CommandHelp {
  const char* name;
  const char* summary;
  const char* synopsis;
  const char* details;
};

// Printed after the details, under its own heading, only for commands takesViewOptions accepts.
constexpr char VIEW_OPTIONS[] =
    "  --page N          the page, from 0\n"
    "  --size WxH        the control's client area in pixels\n"
    "  --rotate DEG      turn the page by a multiple of 90 degrees\n"
    "  --zoom Z          all, width, 1:1, in, out or a scale; may be repeated, applied in order\n"
    "  --origin X,Y      the page point at the window's top left\n"
    "  --raster-scale M  normal, preserve-black or scale-to-gray\n";

// A macro rather than a constexpr array, so that it joins the neighbouring literals of the details
// at compile time.
#define BATCH_DETAILS                                                                                  \
  "Folders are walked for the files the plug-ins read; LIST names one file or folder a line.\n"        \
  "Outputs not older than their sources are skipped, an output that is its source is refused.\n"      \
  "  --jobs N          worker processes (one a core unless given)\n"                                \
  "  --timeout S       stop a worker that spends more than S seconds on one file and count the\n"  \
  "                    file failed (default 600; 0: no limit)\n"                                    \
  "  --shard I/N       only every N-th file from the I-th (from 0) of the files sorted by path\n"   \
  "  --shard auto      I and N from a Slurm job array or a Kubernetes indexed Job\n"                \
  "                    (JOB_COMPLETION_INDEX with QUORLIN_SHARD_COUNT)\n"                           \
  "Ends with a summary (done, skipped, failed and why); exits with 1 when any failed.\n"

// The order here is the order of the command list in printHelp; find returns the first entry with
// a matching name.
constexpr CommandHelp COMMANDS[] = {
    {"filters", "list the loaded plug-ins", "quorlin filters [--filters DIR]",
     "Lists the format plug-ins the engine loads, one a line: index, name, version,\n"
     "extension, kind and file type.\n"},
    {"info", "format, size, colours and pages of a file", "quorlin info FILE",
     "Opens FILE through the engine and prints its format, page size, colours and page count,\n"
     "read from the file's header; only a table is laid out to count its pages.\n"},
    {"convert", "write a page as PBM, PNG or BMP",
     "quorlin convert FILE -o OUT.pbm|OUT.png|OUT.bmp [--page N]",
     "Loads FILE and writes one page (the first unless --page N) in the format OUT's\n"
     "extension names. OUT is written whole or not at all, and never over FILE itself.\n"
     "\nMany files: quorlin convert FILE|DIR... [--from-list LIST] --out-dir DIR --to png|pbm|bmp\n"
     "converts each into DIR, named after its source (a folder's layout kept under DIR).\n"
     BATCH_DETAILS},
    {"drawlist", "a table page's drawing commands", "quorlin drawlist FILE [--page N]",
     "Prints the drawing commands of a table page in their text form.\n"},
    {"render", "show a file in the viewer control and save what it draws",
     "quorlin render FILE -o OUT.png --size WxH [options]",
     "Hosts the viewer control in a headless window of WxH, sets its properties as a host\n"
     "would, and writes the window's picture. A numeric --zoom SCALE becomes a zoom area of\n"
     "whole page units at 1:1.\n"},
    {"quickview", "write the quick-view picture of a file",
     "quorlin quickview FILE [--width W] [--height H] [--mono] [--displayed --size WxH ...]",
     "Writes FILE's quick view beside it (its name with the extension .XQV), W x H pixels\n"
     "(120 x 160 unless given); --mono writes one bit a pixel; --displayed makes it from the\n"
     "view a control of --size WxH shows, arranged with the options of render.\n"
     "\nMany files: quorlin quickview FILE|DIR... [--from-list LIST] writes each one's quick view.\n"
     BATCH_DETAILS},
    {"print", "print what a control of a given size shows",
     "quorlin print FILE [--printer NAME | --pdf OUT.pdf] [--paper P] [--dpi N] [--size WxH] [options]",
     "Prints the view a control of --size (800x600 unless given) shows, through the control's\n"
     "rPrint: to the default printer, to the CUPS destination NAME, or into the PDF file OUT,\n"
     "on paper P (letter, legal, a3, a4, a5) at N dpi (600 unless given).\n"},
    {"register", "register the control module in the registry",
     "quorlin register [--unregister] [MODULE]",
     "Calls the module's DllRegisterServer (DllUnregisterServer with --unregister) on the\n"
     "registry hive ($QUORLIN_REGISTRY, else ~/.config/quorlin/registry.reg) and prints the\n"
     "result code with its meaning. MODULE defaults to the control module beside quorlin.\n"},
    {"menu", "the context menu a right click would show", "quorlin menu FILE [--page N] [--size WxH]",
     "Shows FILE in a headless control of WxH and prints the context menu that a right click\n"
     "on it would show, one line an item (id, text, enabled or disabled), - for a separator.\n"},
    {"dialog", "save a picture of one of the control's dialogs or its menu",
     "quorlin dialog filters|about|properties|menu [FILE] -o OUT.png",
     "Opens the Filters dialog, the About box or the property frame through a headless\n"
     "control (showing FILE first when given, so that the engine and its plug-ins are loaded),\n"
     "draws it with the Qt backend on Qt's offscreen platform (unless QT_QPA_PLATFORM names\n"
     "another), saves its client area as a PNG and closes it as Esc does. menu draws the\n"
     "context menu a right click on the control would show. Needs Qt 6.\n"},
    {"view", "open a file in a window", "quorlin view FILE [options]",
     "Opens FILE in a window for a person, titled with its name and page; ends when the\n"
     "window is closed. Needs a display.\n"},
};

// Printed last by both printHelp and printCommandHelp.
constexpr char COMMON_OPTIONS[] =
    "  --filters DIR     read the plug-ins from DIR instead of the modules' own folder\n"
    "  --quiet           no progress line (it is shown only on a terminal anyway)\n";

// A linear search with strcmp; null for a name not in the table, which printCommandHelp reports as
// a usage error.
const CommandHelp* find(const char* name) {
  for (const CommandHelp& command : COMMANDS)
    if (std::strcmp(command.name, name) == 0) return &command;
  return nullptr;
}

// The names are listed by hand, so a new command that takes the view options must be added here
// too.
bool takesViewOptions(const CommandHelp& command) {
  return std::strcmp(command.name, "render") == 0 || std::strcmp(command.name, "view") == 0 ||
         std::strcmp(command.name, "quickview") == 0;
}

}  // namespace

int printHelp() {
  std::puts("usage: quorlin COMMAND [FILE] [options]\n\ncommands:");
  // %-10s pads names to ten columns so summaries line up; a longer name would push its summary out
  // of line.
  for (const CommandHelp& command : COMMANDS) std::printf("  %-10s %s\n", command.name, command.summary);
  // The help entry is written by hand in the same columns, because it has no entry in the table.
  std::puts("  help       quorlin help COMMAND: what a command does and takes\n"
            "\nquorlin --version prints the control module's version information.\n"
            "A file that cannot be read exits with 1, a usage error with 2.\n\noptions of every command:");
  std::fputs(COMMON_OPTIONS, stdout);
  return 0;
}

int printCommandHelp(const char* name) {
  const CommandHelp* command = find(name);
  if (!command) {
    // The unknown name goes to stderr with a pointer to --help, and 2 marks a usage error.
    std::fprintf(stderr, "quorlin: no command \"%s\"; quorlin --help lists them\n", name);
    return 2;
  }
  std::printf("usage: %s\n\n%s", command->synopsis, command->details);
  if (takesViewOptions(*command)) std::printf("\noptions of the view:\n%s", VIEW_OPTIONS);
  std::printf("\noptions of every command:\n%s", COMMON_OPTIONS);
  return 0;
}

}  // namespace quorlin::cli
