/*
 * Reads the words after the command by looking each one up in RULES. A rule that takes a value
 * consumes the next word whatever it looks like, and its apply function stores the value in
 * Options or returns a message. The first word not starting with '-' becomes the file, and any
 * later such word is an error. optionRules exposes the same table, so batch code can see which
 * options take a value and which go to workers.
 */
#include "option_rules.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quorlin/engine/records.h"

namespace quorlin::cli {
namespace {

// The whole text must be a base-10 number within int32 range: "12", "-3" pass; "12x" and "" fail
// because end stops short or never moves.
bool parseInt(const char* text, int32_t& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// "800x600" with 'x' gives a=800, b=600; "800x" fails because nothing follows, and "800x600x"
// fails because text is left after b.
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

// Both sides must be whole numbers from 1 up: "800.5x600" is refused by the floor check. The limit
// is checked on the doubles, before the casts, so they always fit in int32.
const char* readSize(Options& o, const char* text) {
  double w = 0, h = 0;
  if (!parsePair(text, 'x', w, h) || w < 1 || h < 1 || w != std::floor(w) || h != std::floor(h))
    return "--size takes WxH, e.g. 800x600";
  if (w > MAX_VIEW_SIDE || h > MAX_VIEW_SIDE) return "--size is over the limit of 65535x65535";
  o.view.width = static_cast<int32_t>(w);
  o.view.height = static_cast<int32_t>(h);
  o.sizeGiven = true;
  return nullptr;
}

// Page 0 is accepted; "-1" is refused here with its own message.
const char* readPage(Options& o, const char* text) {
  int32_t page = 0;
  if (!parseInt(text, page) || page < 0) return "--page takes a page number from 0";
  o.page = page;
  return nullptr;
}

// The value is stored before it is checked, but a bad one makes parseOptions stop with this
// message.
const char* readRotation(Options& o, const char* text) {
  char* end = nullptr;
  o.view.rotation = std::strtod(text, &end);
  return end == text || *end != '\0' ? "--rotate takes degrees" : nullptr;
}

// "10.5,-20" gives the origin (10.5, -20).
const char* readOrigin(Options& o, const char* text) {
  double x = 0, y = 0;
  if (!parsePair(text, ',', x, y)) return "--origin takes X,Y";
  o.view.origin = std::make_pair(x, y);
  return nullptr;
}

const char* readRasterScale(Options& o, const char* text) {
  const std::string mode = text;
  if (mode == "normal") o.view.rasterFlags = 0;
  else if (mode == "preserve-black") o.view.rasterFlags = RENDER_PRESERVE_BLACK;
  else if (mode == "scale-to-gray") o.view.rasterFlags = RENDER_SCALE_TO_GRAY;
  else return "--raster-scale takes normal, preserve-black or scale-to-gray";
  return nullptr;
}

// Each rule is name, takes a value, handed to batch workers, and apply. --zoom may repeat: each
// value's text is appended in order. -o, --printer, --pdf, --paper, --dpi and --quiet are not
// handed to workers.
constexpr OptionRule RULES[] = {
    {"-o", true, false, [](Options& o, const char* v) -> const char* { o.output = v; return nullptr; }},
    {"--filters", true, true, [](Options& o, const char* v) -> const char* { o.filterFolder = v; return nullptr; }},
    {"--page", true, true, readPage},
    {"--size", true, true, readSize},
    {"--rotate", true, true, readRotation},
    {"--zoom", true, true, [](Options& o, const char* v) -> const char* { o.view.zooms.push_back(v); return nullptr; }},
    {"--origin", true, true, readOrigin},
    {"--raster-scale", true, true, readRasterScale},
    {"--width", true, true,
     [](Options& o, const char* v) { return parseInt(v, o.quickWidth) ? nullptr : "--width takes a number"; }},
    {"--height", true, true,
     [](Options& o, const char* v) { return parseInt(v, o.quickHeight) ? nullptr : "--height takes a number"; }},
    {"--printer", true, false, [](Options& o, const char* v) -> const char* { o.printer = v; return nullptr; }},
    {"--pdf", true, false, [](Options& o, const char* v) -> const char* { o.pdf = v; return nullptr; }},
    {"--paper", true, false, [](Options& o, const char* v) -> const char* { o.paper = v; return nullptr; }},
    {"--dpi", true, false, [](Options& o, const char* v) { return parseInt(v, o.dpi) ? nullptr : "--dpi takes a number"; }},
    {"--mono", false, true, [](Options& o, const char*) -> const char* { o.mono = true; return nullptr; }},
    {"--displayed", false, true, [](Options& o, const char*) -> const char* { o.displayed = true; return nullptr; }},
    // A batch shows its own progress line, or none.
    {"--quiet", false, false, [](Options& o, const char*) -> const char* { o.quiet = true; return nullptr; }},
};

}  // namespace

std::span<const OptionRule> optionRules() { return RULES; }

// Linear search; the names in RULES are distinct, so the first match is the only one.
const OptionRule* findOptionRule(std::string_view name) {
  for (const OptionRule& rule : RULES)
    if (rule.name == name) return &rule;
  return nullptr;
}

// Starts at argv[2] because argv[1] is the command. Example: "render a.qx --size 800x600 -o
// out.png" sets the file to a.qx, --size takes 800x600 and -o takes out.png. "--page -1" hands
// "-1" to readPage, which refuses it.
const char* parseOptions(int argc, char** argv, Options& o) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (const OptionRule* rule = findOptionRule(arg)) {
      // A value-taking option as the last word has nothing to read.
      if (rule->takesValue && i + 1 >= argc) return "unknown or incomplete option";
      if (const char* problem = rule->apply(o, rule->takesValue ? argv[++i] : nullptr)) return problem;
    } else if (!arg.empty() && arg[0] != '-' && o.file.empty()) {
      o.file = arg;
    } else {
      return "unknown or incomplete option";
    }
  }
  return nullptr;
}

}  // namespace quorlin::cli
