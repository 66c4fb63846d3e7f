/*
 * Resolves a LOGFONTA to a font file through fontconfig and opens it with FreeType. It presents
 * the face, scaled to the requested height and width, as a SizedFont with GDI-style metrics and
 * 8-bit glyph coverage. Opened faces stay in a map keyed by family, weight and slant, and each use
 * call sets the size again on the shared face. use and fileFor both hold the cache mutex while
 * they look up or open a face. use keeps it until its body returns, since the SizedFont changes
 * the shared face's size and glyph slot.
 */
#include "font_cache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace quorlin::platform {

namespace {

// The cell height of a font whose LOGFONTA gives no height.
constexpr double DEFAULT_CELL_HEIGHT = 16;
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// Windows faces and the metric-compatible faces that stand in for them.
struct FamilyAlias {
  const char* windowsName;
  const char* family;
};
constexpr FamilyAlias FAMILY_ALIASES[] = {
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
};

std::string familyFor(const LOGFONTA& font) {
  // strnlen because a face name filling all LF_FACESIZE bytes need not end in a null.
  const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  for (const FamilyAlias& alias : FAMILY_ALIASES)
    if (strcasecmp(face.c_str(), alias.windowsName) == 0) return alias.family;
  if (!face.empty()) return face;
  // With no name, the pitch bits decide: FIXED_PITCH gives the monospaced family and anything else
  // the sans one.
  return (font.lfPitchAndFamily & 3) == FIXED_PITCH ? "Liberation Mono" : "Liberation Sans";
}

int weightOf(const LOGFONTA& font) {
  // Zero or less means normal weight; anything above 1000 is capped at 1000.
  return font.lfWeight <= 0 ? FW_NORMAL : std::min<int>(font.lfWeight, 1000);
}

std::string requestKey(const LOGFONTA& font) {
  // Height and width stay out of the key: one open face serves every size and is sized again on
  // each use.
  return familyFor(font) + '|' + std::to_string(weightOf(font)) + '|' +
         (font.lfItalic ? "i" : "r");
}

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page leaves a hole.
constexpr char32_t WINDOWS1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t unicodeOf(unsigned char character) {
  // Only bytes 0x80 to 0x9F with a table entry are remapped. The holes and every other byte keep
  // their own value as the code point.
  if (character >= 0x80 && character < 0xA0 && WINDOWS1252_HIGH[character - 0x80] != 0)
    return WINDOWS1252_HIGH[character - 0x80];
  return character;
}

int roundToInt(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

struct FontCache::Library {
  FT_Library freetype = nullptr;
  FcConfig* config = nullptr;
  ~Library() {
    if (config) FcConfigDestroy(config);
    if (freetype) FT_Done_FreeType(freetype);
  }
};

struct FontCache::Face {
  std::string file;
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

class FreeTypeSizedFont final : public SizedFont {
 public:
  FreeTypeSizedFont(FT_Face face, const LOGFONTA& font) : face_(face) { size(font); }
  bool ready() const { return ready_; }
  const FontMetrics& metrics() const override { return metrics_; }

  int advance(unsigned char character) override {
    if (FT_Load_Char(face_, unicodeOf(character), LOAD_FLAGS) != 0) return 0;
    // Advances are 26.6 fixed point, and adding 32 before the shift rounds to the nearest pixel:
    // 720 (11.25) gives 11 and 736 (11.5) gives 12.
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }

  GlyphCoverage render(unsigned char character) override {
    GlyphCoverage glyph;
    if (FT_Load_Char(face_, unicodeOf(character), LOAD_FLAGS | FT_LOAD_RENDER) != 0) return glyph;
    const FT_GlyphSlot slot = face_->glyph;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Only 8-bit grey bitmaps are handed out; any other mode returns just the advance, with no
    // coverage.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || slot->bitmap.num_grays != 256) return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.pitch = slot->bitmap.pitch;
    // Points into FreeType's glyph slot, which the next load on this face overwrites.
    glyph.coverage = slot->bitmap.buffer;
    return glyph;
  }

 private:
  void size(const LOGFONTA& font) {
    const double unitsPerEm = face_->units_per_EM;
    if (unitsPerEm <= 0) return;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // When present, the OS/2 table's Windows ascent and descent define the cell; otherwise the
    // face's own values do, with the descender's sign flipped to positive.
    const double ascender = os2 ? os2->usWinAscent : face_->ascender;
    const double descender = os2 ? os2->usWinDescent : -face_->descender;
    const double averageUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : unitsPerEm / 2;
    if (ascender + descender <= 0) return;
    const double cellToEm = unitsPerEm / (ascender + descender);
    // A negative lfHeight is the em height itself. A positive one is the cell height, converted to
    // em by cellToEm; zero uses a 16-pixel cell. With 2048 units per em, ascent 1854 and descent
    // 434, lfHeight 16 gives em 16 * 2048 / 2288, about 14.32.
    const double em = font.lfHeight < 0   ? -static_cast<double>(font.lfHeight)
                      : font.lfHeight > 0 ? font.lfHeight * cellToEm
                                          : DEFAULT_CELL_HEIGHT * cellToEm;
    // A positive lfWidth is scaled so that the average character width comes out at lfWidth
    // pixels.
    const double emWidth = font.lfWidth > 0 ? font.lfWidth * unitsPerEm / averageUnits : em;
    // At 72 dpi a point is a pixel, so these 26.6 sizes are in pixels.
    if (FT_Set_Char_Size(face_, static_cast<FT_F26Dot6>(std::lround(emWidth * 64)),
                         static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
      return;
    const double scale = em / unitsPerEm, scaleX = emWidth / unitsPerEm;
    metrics_.ascent = roundToInt(ascender * scale);
    // For a positive lfHeight, the descent is whatever makes the cell exactly lfHeight tall. In
    // the example above, ascent rounds to 13, descent is 3 and internal leading is 16 - 14 = 2.
    metrics_.descent = font.lfHeight > 0 ? font.lfHeight - metrics_.ascent
                                         : roundToInt(descender * scale);
    metrics_.height = metrics_.ascent + metrics_.descent;
    metrics_.internalLeading = std::max(0, metrics_.height - roundToInt(em));
    metrics_.averageWidth = roundToInt(averageUnits * scaleX);
    metrics_.maxWidth = roundToInt(face_->max_advance_width * scaleX);
    // Kept at least 1 pixel so that a zero thickness still draws a line.
    metrics_.lineThickness = std::max(1, roundToInt(face_->underline_thickness * scale));
    metrics_.underlinePosition = std::max(1, roundToInt(-face_->underline_position * scale));
    metrics_.strikeoutPosition =
        os2 ? roundToInt(os2->yStrikeoutPosition * scale) : metrics_.ascent / 3;
    metrics_.fixedPitch = FT_IS_FIXED_WIDTH(face_);
    // Reached only when every step succeeded; any early return leaves ready_ false, and use then
    // refuses the font.
    ready_ = true;
  }

  FT_Face face_;
  FontMetrics metrics_;
  bool ready_ = false;
};

// The file and face index fontconfig matches for a family, weight and slant.
bool matchFile(FcConfig* config, const LOGFONTA& font, std::string& file, int& index) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  const std::string family = familyFor(font);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // LOGFONT weights are on the OpenType 1-to-1000 scale, which fontconfig converts to its own.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weightOf(font)));
  FcPatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Scalable faces only, since sizing sets an arbitrary character size.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Configuration substitution and then default substitution fill in the pattern before matching.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (found) file = reinterpret_cast<const char*>(path);
  index = 0;
  // A missing index leaves 0, the first face in the file.
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternDestroy(match);
  return found;
}

}  // namespace

FontCache::FontCache() : library_(std::make_unique<Library>()) {
  // On failure the pointer is nulled, and faceFor then returns null for every request.
  if (FT_Init_FreeType(&library_->freetype) != 0) library_->freetype = nullptr;
  library_->config = FcInitLoadConfigAndFonts();
}

FontCache::~FontCache() {
  facesByRequest_.clear();  // faces before their library
}

FontCache& FontCache::instance() {
  // Built on the first call; C++ runs the construction once even when first calls race.
  static FontCache cache;
  return cache;
}

FontCache::Face* FontCache::faceFor(const LOGFONTA& font) {
  const std::string key = requestKey(font);
  const auto found = facesByRequest_.find(key);
  // Only successes are cached, so a failed request is looked up again on every call.
  if (found != facesByRequest_.end()) return found->second.get();
  if (!library_->freetype || !library_->config) return nullptr;
  auto face = std::make_unique<Face>();
  int index = 0;
  if (!matchFile(library_->config, font, face->file, index) ||
      FT_New_Face(library_->freetype, face->file.c_str(), index, &face->face) != 0) {
    // Nulled so that the Face destructor, run as `face` goes out of scope, frees nothing.
    face->face = nullptr;
    return nullptr;
  }
  return facesByRequest_.emplace(key, std::move(face)).first->second.get();
}

bool FontCache::use(const LOGFONTA& font, const std::function<void(SizedFont&)>& body) {
  // Held through body, because the face's size and glyph slot are shared. body must not call use
  // or fileFor, which would deadlock on this non-recursive mutex.
  std::lock_guard lock(mutex_);
  Face* face = faceFor(font);
  if (!face) return false;
  // Sizes the shared face for this call only; the next use resizes it.
  FreeTypeSizedFont sized(face->face, font);
  if (!sized.ready()) return false;
  body(sized);
  return true;
}

std::string FontCache::fileFor(const LOGFONTA& font) {
  std::lock_guard lock(mutex_);
  Face* face = faceFor(font);
  return face ? face->file : std::string();
}

std::string fontFileFor(const LOGFONTA& font) { return FontCache::instance().fileFor(font); }

}  // namespace quorlin::platform
