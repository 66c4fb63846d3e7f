// g4fixture: makes tiled Group 4 test files from bilevel pictures, with
// libtiff as the Group 4 coder. Run without arguments for its usage.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorlin/g4fixture/bilevel.h"
#include "quorlin/g4fixture/tiled_g4.h"

using namespace quorlin::g4fixture;

namespace {

// Printed after the message of every UsageError.
constexpr const char* USAGE =
    "usage:\n"
    "  g4fixture draw WIDTH HEIGHT OUT.pbm [--seed N] [--longest-stroke L]\n"
    "                                                     a drawing-like picture\n"
    "  g4fixture pbm IN OUT.pbm                           a picture (PBM or bilevel TIFF) as PBM\n"
    "  g4fixture edmics IN OUT.tg4 [--shuffle SEED] [--empty-short] [--flag-bit]\n"
    "                   [--duplicate TILE]...             EDMICS tiled G4, 512 x 512, MSB first\n"
    "  g4fixture intergraph IN OUT.tg4 [--tile T] [--empty-short] [--shuffle SEED]\n"
    "                                                     Intergraph tiled G4, T x T, LSB first\n"
    "  g4fixture tiff IN OUT.tif [--tile T] [--lsb]       tiled G4 TIFF (T a multiple of 16)\n"
    "IN is a binary PBM (P4) or a bilevel TIFF.\n";

// Kept apart from other errors so main can add the usage text and exit with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts only a whole decimal string from 0 to 2^31 - 1: "12" passes, while "", "12x" and "-1"
// throw.
int32_t toNumber(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 0x7FFFFFFF)
    throw UsageError("not a number: " + text);
  return static_cast<int32_t>(value);
}

// A failed open or write shows up as a stream error after the write and throws.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The options after the positional arguments, as name → value; flags get "".
struct Options {
  // Pairs in command-line order, repeats kept: number returns the first match, and run walks the
  // list itself to collect every --duplicate.
  std::vector<std::pair<std::string, std::string>> given;
  int32_t number(const std::string& name, int32_t fallback) const {
    for (const auto& [key, value] : given)
      if (key == name) return toNumber(value);
    return fallback;
  }
  bool flag(const std::string& name) const {
    for (const auto& option : given)
      if (option.first == name) return true;
    return false;
  }
};

// Reads args from index first on; each must be a listed flag, or a valued name that takes the next
// argument. --seed 7 --longest-stroke 40 gives (--seed, 7) and (--longest-stroke, 40); a valued
// name at the end or an unknown name throws.
Options parseOptions(const std::vector<std::string>& args, size_t first,
                     const std::vector<std::string>& flags, const std::vector<std::string>& valued) {
  Options options;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      options.given.emplace_back(name, "");
    } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      options.given.emplace_back(name, args[++i]);
    } else {
      throw UsageError("unknown option " + name);
    }
  }
  return options;
}

void run(const std::vector<std::string>& args) {
  // Every command needs a command word and at least two arguments; draw checks for its third
  // below.
  if (args.size() < 3) throw UsageError("too few arguments");
  const std::string& command = args[0];
  if (command == "draw") {
    if (args.size() < 4) throw UsageError("draw needs WIDTH HEIGHT OUT");
    // Options start after OUT, at index 4.
    const Options options = parseOptions(args, 4, {}, {"--seed", "--longest-stroke"});
    const int32_t width = toNumber(args[1]), height = toNumber(args[2]);
    if (width < 1 || height < 1) throw UsageError("the size must be at least 1 x 1");
    writeBytes(args[3], pbmBytes(makeDrawing(width, height, options.number("--seed", 1),
                                             options.number("--longest-stroke", 0))));
    return;
  }
  // All other commands read IN before the command word is checked, so a bad IN is reported ahead
  // of an unknown command.
  const Bilevel picture = readPicture(args[1]);
  if (command == "pbm") {
    // Called only to reject any argument after OUT.
    parseOptions(args, 3, {}, {});
    writeBytes(args[2], pbmBytes(picture));
  } else if (command == "edmics") {
    const Options options =
        parseOptions(args, 3, {"--empty-short", "--flag-bit"}, {"--shuffle", "--duplicate"});
    EdmicsOptions edmics;
    edmics.emptyAsShort = options.flag("--empty-short");
    edmics.flagBit = options.flag("--flag-bit");
    // Without --shuffle the seed is 0, which EdmicsOptions takes as no shuffling.
    edmics.shuffleSeed = static_cast<uint32_t>(options.number("--shuffle", 0));
    // Each --duplicate adds one tile number, so the option can be given many times.
    for (const auto& [key, value] : options.given)
      if (key == "--duplicate") edmics.duplicates.push_back(toNumber(value));
    writeBytes(args[2], edmicsFile(picture.width(), picture.height(), edmicsEntries(picture, edmics)));
  } else if (command == "intergraph") {
    const Options options = parseOptions(args, 3, {"--empty-short"}, {"--tile", "--shuffle"});
    IntergraphOptions intergraph;
    intergraph.tileSize = options.number("--tile", 512);
    if (intergraph.tileSize < 1) throw UsageError("the tile size must be at least 1");
    intergraph.emptyAsShort = options.flag("--empty-short");
    intergraph.shuffleSeed = static_cast<uint32_t>(options.number("--shuffle", 0));
    writeBytes(args[2],
               intergraphFile(static_cast<uint32_t>(picture.width()),
                              static_cast<uint32_t>(picture.height()),
                              intergraphEntries(picture, intergraph), intergraph));
  } else if (command == "tiff") {
    const Options options = parseOptions(args, 3, {"--lsb"}, {"--tile"});
    const int32_t tile = options.number("--tile", 512);
    // Sizes below 16 and any not divisible by 16 are refused before writeTiledTiff runs.
    if (tile < 16 || tile % 16 != 0) throw UsageError("TIFF tiles must be a multiple of 16");
    writeTiledTiff(picture, tile,
                   options.flag("--lsb") ? FillOrder::LeastSignificantFirst
                                         : FillOrder::MostSignificantFirst,
                   args[2]);
  } else {
    throw UsageError("unknown command " + command);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A null handler turns off libtiff's warning output for the whole run.
  TIFFSetWarningHandler(nullptr);
  try {
    run(std::vector<std::string>(argv + 1, argv + argc));
    return 0;
  } catch (const UsageError& error) {
    std::fprintf(stderr, "g4fixture: %s\n%s", error.what(), USAGE);
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "g4fixture: %s\n", error.what());
    return 1;
  }
}
