#include "quorlin/filters/g4_tile_decoder.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "g4_bit_reader.h"
#include "g4_lookup_tables.h"

namespace quorlin {

size_t G4FileSource::read(std::span<uint8_t> buffer) {
  DWORD got = 0;
  if (!ReadFile(file_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return 0;
  return std::min<size_t>(got, buffer.size());
}

size_t G4MemorySource::read(std::span<uint8_t> buffer) {
  const size_t count = std::min(buffer.size(), rest_.size());
  std::copy_n(rest_.begin(), count, buffer.begin());
  rest_ = rest_.subspan(count);
  return count;
}

namespace {

using g4::Mode;

// A finished line ends with three entries equal to the tile width.
constexpr int32_t CLOSING_ENTRIES = 3;
// Changes a coding line may hold while its closing entries still fit its list.
constexpr int32_t MAX_LINE_CHANGES = G4_LINE_LIST_ENTRIES - CLOSING_ENTRIES;
// Mode codes read after a bad code while looking for an end-of-line code.
constexpr int RESYNC_MODE_CODES = 30;
// Positions and run lengths saturate here, so sums never overflow. A position
// this far right of the tile can come back towards it by at most 3 pixels a
// line, so no tile of up to G4_MAX_TILE_HEIGHT lines sees a saturated value
// decode differently from the exact one.
constexpr int32_t POSITION_LIMIT = (1 << 30) - 1;
static_assert(int64_t{POSITION_LIMIT} - 3 * int64_t{G4_MAX_TILE_HEIGHT} > G4_MAX_TILE_WIDTH);

// Uncompressed-mode codes are told apart by their leading 0 bits: up to 4
// zeros and a 1 lay that many white pixels and one black, 5 zeros and a 1 lay
// five white, 6 or more zeros end uncompressed mode.
constexpr int UNCOMPRESSED_CODE_MAX_BITS = 11;
constexpr int UNCOMPRESSED_FIVE_WHITE_ZEROS = 5;
constexpr int UNCOMPRESSED_EXIT_ZEROS = 6;

enum class LineEnd { Complete, BadCode, TooManyChanges };

// One tile's decoding: the bit reader and the two line lists.
class TileDecoder {
 public:
  TileDecoder(G4ByteSource& source, int32_t width, BitOrder order)
      : reader_(source, order),
        width_(width),
        reference_(std::make_unique_for_overwrite<int32_t[]>(G4_LINE_LIST_ENTRIES)),
        coding_(std::make_unique_for_overwrite<int32_t[]>(G4_LINE_LIST_ENTRIES)) {}

  Expected<G4TileDamage> decode(int32_t height, G4LineSink& sink) {
    std::fill_n(reference_.get(), CLOSING_ENTRIES, width_);  // the line above the tile is white
    G4TileDamage damage;
    for (int32_t line = 0; line < height; ++line) {
      const LineEnd end = decodeLine();
      if (damage.dataEndLine < 0 && reader_.ranOut(window_)) damage.dataEndLine = line;
      if (end != LineEnd::Complete) {
        damage.failedLine = line;
        damage.fault = end == LineEnd::BadCode ? G4LineFault::BadCode : G4LineFault::TooManyChanges;
        if (!whiteLines(height - line, sink)) return sink.refusal();
        return damage;
      }
      if (!sink.acceptLine({coding_.get(), static_cast<size_t>(changes_ + CLOSING_ENTRIES)}))
        return sink.refusal();
      std::swap(reference_, coding_);
    }
    return damage;
  }

 private:
  bool whiteLines(int32_t count, G4LineSink& sink) const {
    const int32_t white[CLOSING_ENTRIES] = {width_, width_, width_};
    for (int32_t k = 0; k < count; ++k) {
      if (!sink.acceptLine(white)) return false;
    }
    return true;
  }

  // Decodes one line of two-dimensional coding into the coding list. The bit
  // window lives in a local here, so that it stays in registers; the rare
  // modes hand it back to window_ and continue from there.
  LineEnd decodeLine() {
    const int32_t* reference = reference_.get();
    int32_t* line = coding_.get();
    const int32_t width = width_;
    g4::BitWindow bits = window_;
    int32_t n = 0;
    int32_t a0 = -1;
    int32_t i = 0;  // index into the reference line; a0 never moves left, so neither does i
    for (;;) {
      reader_.ensure(bits, g4::MODE_CODE_MAX_BITS);
      if (bits.peek(1) == 1) {  // V0, the commonest code, needs no table
        bits.skip(1);
        while (reference[i] <= a0) ++i;
        const int32_t b1 = i + ((i ^ n) & 1);
        const int32_t a1 = reference[b1];
        if (n == MAX_LINE_CHANGES) return tooManyChanges(bits);
        line[n++] = a1;
        a0 = a1;
        // The reference changes up to b1 lie at or left of the new a0, so
        // the next search may start past it.
        i = b1 + 1;
        if (a0 >= width) break;
        continue;
      }
      const g4::ModeEntry code = g4::MODE_TABLE[bits.peek(g4::MODE_CODE_MAX_BITS)];
      bits.skip(code.bits);
      if (code.mode == Mode::Vertical) {
        while (reference[i] <= a0) ++i;
        const int32_t b1 = i + ((i ^ n) & 1);
        const int32_t a1 = reference[b1] + code.offset;
        // A change left of a0 would put the line's changes out of order.
        if (a1 < a0 || a1 < 0) break;
        if (n == MAX_LINE_CHANGES) return tooManyChanges(bits);
        line[n++] = a1;
        a0 = a1;
        if (code.offset > 0) i = b1 + 1;  // as after V0
      } else if (code.mode == Mode::Horizontal) {
        bool endOfLine = false;
        const bool white = (n & 1) == 0;
        if (white) a0 = std::max(a0, 0);
        const int32_t first = readRun(bits, white ? g4::WHITE_RUN_TABLE : g4::BLACK_RUN_TABLE,
                                      endOfLine);
        const int32_t second = readRun(bits, white ? g4::BLACK_RUN_TABLE : g4::WHITE_RUN_TABLE,
                                       endOfLine);
        for (const int32_t run : {first, second}) {
          if (n == MAX_LINE_CHANGES) return tooManyChanges(bits);
          // Once a0 stands at the edge, a run no longer moves it.
          if (a0 != width) a0 = std::min(a0 + run, POSITION_LIMIT);
          line[n++] = a0;
        }
        if (endOfLine) {
          window_ = bits;
          return finishLine(n);
        }
      } else if (code.mode == Mode::Pass) {
        while (reference[i] <= a0) ++i;
        const int32_t b1 = i + ((i ^ n) & 1);
        const int32_t b2 = reference[b1 + 1];
        if (b2 < a0) break;
        a0 = b2;
        i = b1 + 2;  // the changes up to b2 lie at or left of the new a0
      } else {
        window_ = bits;
        if (code.mode == Mode::EndOfLine) return finishLine(n);
        if (code.mode == Mode::Uncompressed) return decodeUncompressed(n);
        return resynchronise(n);
      }
      if (a0 >= width) break;
    }
    window_ = bits;
    return a0 >= width ? finishLine(n) : resynchronise(n);  // the edge, or a bad code
  }

  // The line's changes would overrun the list; the bits read so far stay read.
  LineEnd tooManyChanges(g4::BitWindow bits) {
    window_ = bits;
    return LineEnd::TooManyChanges;
  }

  LineEnd finishLine(int32_t n) {
    std::fill_n(coding_.get() + n, CLOSING_ENTRIES, width_);
    changes_ = n;
    return LineEnd::Complete;
  }

  // After a bad code: the line completes with the changes it has when an
  // end-of-line code follows within RESYNC_MODE_CODES mode codes, else it fails.
  LineEnd resynchronise(int32_t n) {
    for (int k = 0; k < RESYNC_MODE_CODES; ++k) {
      reader_.ensure(window_, g4::MODE_CODE_MAX_BITS);
      const g4::ModeEntry code = g4::MODE_TABLE[window_.peek(g4::MODE_CODE_MAX_BITS)];
      window_.skip(code.bits);
      if (code.mode == Mode::EndOfLine) return finishLine(n);
    }
    return LineEnd::BadCode;
  }

  // One run of a colour: make-up codes add up until a terminating code. A
  // code that matches nothing, and the twelve-bit patterns, give a run of 0.
  [[gnu::always_inline]] int32_t readRun(g4::BitWindow& bits, const g4::RunTable& table,
                                         bool& endOfLine) {
    int32_t total = 0;
    for (;;) {
      reader_.ensure(bits, g4::RUN_PEEK_BITS);
      const g4::RunEntry code = table.lookup(bits.peek(g4::RUN_PEEK_BITS));
      bits.skip(code.bits);
      if (code.kind == g4::RunKind::Terminating) return total + code.value;
      if (code.kind == g4::RunKind::MakeUp) {
        total = std::min(total + code.value, POSITION_LIMIT);
        continue;
      }
      if (code.kind == g4::RunKind::ZeroEndOfLine) bits = reader_.skipThroughNextOne(bits);
      if (code.kind == g4::RunKind::EndOfLine || code.kind == g4::RunKind::ZeroEndOfLine)
        endOfLine = true;
      return 0;
    }
  }

  // Lays pixels from the coding line's last change until an exit code or the
  // right edge; the line is then complete.
  LineEnd decodeUncompressed(int32_t n) {
    for (;;) {
      reader_.ensure(window_, UNCOMPRESSED_CODE_MAX_BITS);
      const uint32_t code = window_.peek(UNCOMPRESSED_CODE_MAX_BITS);
      const int zeros = code == 0 ? UNCOMPRESSED_CODE_MAX_BITS
                                  : std::countl_zero(code) - (32 - UNCOMPRESSED_CODE_MAX_BITS);
      if (zeros >= UNCOMPRESSED_EXIT_ZEROS) {
        window_.skip(std::min(zeros + 1, UNCOMPRESSED_CODE_MAX_BITS));
        break;
      }
      window_.skip(zeros + 1);
      if (zeros == UNCOMPRESSED_FIVE_WHITE_ZEROS) {
        if (!layPixels(n, UNCOMPRESSED_FIVE_WHITE_ZEROS, false)) return LineEnd::TooManyChanges;
      } else {
        if (zeros > 0 && !layPixels(n, zeros, false)) return LineEnd::TooManyChanges;
        if (!layPixels(n, 1, true)) return LineEnd::TooManyChanges;
      }
      if (coding_[n - 1] >= width_) break;
    }
    return finishLine(n);
  }

  // The coding line's last change marks how far pixels are laid; an odd count
  // of changes means the pixels before it are white.
  bool layPixels(int32_t& n, int32_t count, bool black) {
    int32_t* line = coding_.get();
    if (n == 0) {
      if (black) line[n++] = 0;
      line[n++] = count;
      return true;
    }
    const bool lastLaidWhite = (n & 1) == 1;
    if (lastLaidWhite != black) {
      line[n - 1] += count;
      return true;
    }
    if (n == MAX_LINE_CHANGES) return false;
    line[n] = line[n - 1] + count;
    ++n;
    return true;
  }

  g4::BitReader reader_;
  g4::BitWindow window_;
  int32_t width_;
  std::unique_ptr<int32_t[]> reference_;
  std::unique_ptr<int32_t[]> coding_;
  int32_t changes_ = 0;  // changes of the finished coding line, closing entries left out
};

// Stores each line's black runs as a record of the tile's run image.
class RunImageSink final : public G4LineSink {
 public:
  RunImageSink(RunImageWriter& writer, int32_t width)
      : writer_(writer), width_(width), pairs_(static_cast<size_t>(width) / 2 + 1) {}
  bool acceptLine(std::span<const int32_t> changes) override {
    size_t count = 0;
    forEachBlackRun(changes, width_, [&](int32_t start, int32_t end) {
      pairs_[count++] = {static_cast<int16_t>(end), static_cast<int16_t>(start)};
    });
    return writer_.appendLine({pairs_.data(), count}, static_cast<uint32_t>(changes.size()));
  }
  Error refusal() const override { return writer_.failure(); }

 private:
  RunImageWriter& writer_;
  int32_t width_;
  std::vector<RunPair> pairs_;  // room for the most runs a line of the tile holds
};

bool sizeIsDecodable(int32_t width, int32_t height) {
  return width >= 1 && width <= G4_MAX_TILE_WIDTH && height >= 1 && height <= G4_MAX_TILE_HEIGHT;
}

HGLOBAL decodeToRunImage(G4ByteSource& source, int32_t width, int32_t height, BitOrder order) {
  if (!sizeIsDecodable(width, height)) return 0;
  RunImageWriter writer(width, height, block_rules::tileDecoder, true);
  if (!writer.ok()) return 0;
  try {
    RunImageSink sink(writer, width);
    if (!DecodeG4TileLines(source, width, height, order, sink)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return writer.finish();
}

}  // namespace

Expected<G4TileDamage> DecodeG4TileLines(G4ByteSource& source, int32_t width, int32_t height,
                                         BitOrder order, G4LineSink& sink) {
  if (!sizeIsDecodable(width, height))
    return fail(ErrorKind::OverLimit, "a tile of " + std::to_string(width) + " x " + std::to_string(height) +
                                          " is outside what the decoder takes");
  try {
    auto decoder = std::make_unique<TileDecoder>(source, width, order);
    return decoder->decode(height, sink);
  } catch (const std::bad_alloc&) {
    return fail(ErrorKind::OutOfMemory, "memory ran out decoding a tile");
  }
}

HGLOBAL DecodeG4Tile(HANDLE file, int32_t width, int32_t height, BitOrder order) {
  G4FileSource source(file);
  return decodeToRunImage(source, width, height, order);
}

HGLOBAL DecodeG4TileBytes(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                          BitOrder order) {
  G4MemorySource source(bytes);
  return decodeToRunImage(source, width, height, order);
}

}  // namespace quorlin
