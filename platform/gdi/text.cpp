// TextOutA and text measurement: glyph coverage blended in the text colour,
// placed by the DC's text alignment.
#include <algorithm>

#include "device_context.h"
#include "drawing.h"
#include "font_cache.h"

using namespace quorlin::platform;

namespace {

// Longer texts are refused rather than measured glyph by glyph.
constexpr int MAX_TEXT_LENGTH = 1 << 20;

// The pointer may be null only when the count is 0, and counts above MAX_TEXT_LENGTH are refused,
// so widths summed in int64_t cannot overflow.
bool validText(const char* text, int count) {
  return count >= 0 && count <= MAX_TEXT_LENGTH && (text || count == 0);
}

int64_t widthOf(SizedFont& font, const char* text, int count) {
  int64_t width = 0;
  // The byte is read as unsigned char, so characters 0x80 to 0xFF ask for glyphs 128 to 255 rather
  // than negative codes.
  for (int i = 0; i < count; ++i) width += font.advance(static_cast<unsigned char>(text[i]));
  return width;
}

uint32_t blend(uint32_t background, uint32_t foreground, unsigned coverage) {
  uint32_t result = 0;
  // Blends the three low bytes at shifts 0, 8 and 16 and drops the top byte.
  for (unsigned shift = 0; shift <= 16; shift += 8) {
    const uint32_t b = (background >> shift) & 0xFF, f = (foreground >> shift) & 0xFF;
    // Rounds to nearest. For background 0, text 255 and coverage 128: (0 + 32640 + 127) / 255 =
    // 128.
    result |= ((b * (255 - coverage) + f * coverage + 127) / 255) << shift;
  }
  return result;
}

void drawCoverage(const PixelSurface& surface, const GlyphCoverage& glyph, int64_t penX,
                  int64_t baseline, uint32_t textRgb) {
  // The glyph's top is measured upward from the baseline, so rows run downward from baseline -
  // glyph.top.
  const int64_t left = penX + glyph.left, top = baseline - glyph.top;
  for (int row = 0; row < glyph.rows; ++row) {
    const int64_t y = top + row;
    // Clips row by row and then pixel by pixel, so a glyph partly off the surface still draws its
    // visible part.
    if (y < 0 || y >= surface.height()) continue;
    const uint8_t* coverage = glyph.coverage + static_cast<ptrdiff_t>(row) * glyph.pitch;
    for (int column = 0; column < glyph.width; ++column) {
      const int64_t x = left + column;
      if (coverage[column] == 0 || x < 0 || x >= surface.width()) continue;
      // After the bounds checks both coordinates fit in int.
      const auto px = static_cast<int>(x), py = static_cast<int>(y);
      const uint32_t rgb = blend(surface.rgb(px, py), textRgb, coverage[column]);
      surface.setPhysical(px, py, surface.format().physicalFromRgb(rgb));
    }
  }
}

struct TextPlacement {
  int64_t left;
  int64_t baseline;
};

TextPlacement place(UINT align, int x, int y, int64_t width, const FontMetrics& metrics) {
  TextPlacement placement{x, y};
  // TA_CENTER includes the TA_RIGHT bit, so this mask yields left (0), right or centre.
  const UINT horizontal = align & TA_CENTER;
  // Integer halving puts the extra pixel right of x. For x = 100 and width 41, left = 80.
  if (horizontal == TA_CENTER) placement.left = x - width / 2;
  else if (horizontal == TA_RIGHT) placement.left = x - width;
  // TA_BASELINE includes the TA_BOTTOM bit. Any other vertical value keeps y as the baseline.
  const UINT vertical = align & TA_BASELINE;
  if (vertical == TA_TOP) placement.baseline = int64_t{y} + metrics.ascent;
  else if (vertical == TA_BOTTOM) placement.baseline = int64_t{y} - metrics.descent;
  return placement;
}

void drawText(const DeviceContext& dc, SizedFont& font, int x, int y, const char* text, int count) {
  const FontMetrics& metrics = font.metrics();
  const int64_t width = widthOf(font, text, count);
  const TextPlacement at = place(dc.state.textAlign, x, y, width, metrics);
  const PixelSurface& surface = dc.surface();
  // The opaque box is filled before the glyphs so that their coverage blends over the background
  // colour. It spans the ascent above the baseline and the descent below it.
  if (dc.state.backgroundMode == OPAQUE)
    fillArea(surface, at.left, at.baseline - metrics.ascent, at.left + width,
             at.baseline + metrics.descent, dc.physicalOf(dc.state.backgroundColour), R2_COPYPEN);
  const uint32_t textRgb = dc.rgbOf(dc.state.textColour);
  int64_t pen = at.left;
  for (int i = 0; i < count; ++i) {
    const GlyphCoverage glyph = font.render(static_cast<unsigned char>(text[i]));
    // A glyph without coverage, such as a space, draws nothing but still moves the pen.
    if (glyph.coverage) drawCoverage(surface, glyph, pen, at.baseline, textRgb);
    pen += glyph.advance;
  }
  const LOGFONTA& logFont = dc.state.font->logFont;
  const uint32_t textValue = surface.format().physicalFromRgb(textRgb);
  auto rule = [&](int64_t top) {
    fillArea(surface, at.left, top, at.left + width, top + metrics.lineThickness, textValue,
             R2_COPYPEN);
  };
  // The underline lies below the baseline and the strikeout above it, each lineThickness pixels
  // tall and as wide as the text.
  if (logFont.lfUnderline) rule(at.baseline + metrics.underlinePosition);
  if (logFont.lfStrikeOut) rule(at.baseline - metrics.strikeoutPosition);
}

}  // namespace

extern "C" {

BOOL WINAPI TextOutA(HDC dc, int x, int y, const char* text, int count) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    if (!validText(text, count)) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    const bool drawn = FontCache::instance().use(
        context.state.font->logFont, [&](SizedFont& font) { drawText(context, font, x, y, text, count); });
    // The cache's use call answers false when it could not give a sized font for the DC's logical
    // font.
    return drawn ? TRUE : failWith(ERROR_INVALID_PARAMETER, FALSE);
  });
}

BOOL WINAPI GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    if (!validText(text, count) || !size) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    const bool measured = FontCache::instance().use(context.state.font->logFont, [&](SizedFont& font) {
      const int64_t width = widthOf(font, text, count);
      // The width is clamped to fit LONG. For example, 2^20 glyphs of 3000 pixels would otherwise
      // exceed INT32_MAX.
      size->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
      size->cy = font.metrics().height;
    });
    return measured ? TRUE : failWith(ERROR_INVALID_PARAMETER, FALSE);
  });
}

BOOL WINAPI GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    if (!metrics) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    const LOGFONTA& logFont = context.state.font->logFont;
    const bool measured = FontCache::instance().use(logFont, [&](SizedFont& font) {
      const FontMetrics& m = font.metrics();
      *metrics = TEXTMETRICA{};
      metrics->tmHeight = m.height;
      metrics->tmAscent = m.ascent;
      metrics->tmDescent = m.descent;
      metrics->tmInternalLeading = m.internalLeading;
      metrics->tmAveCharWidth = m.averageWidth;
      metrics->tmMaxCharWidth = m.maxWidth;
      // A weight of 0 or less is reported as FW_NORMAL.
      metrics->tmWeight = logFont.lfWeight <= 0 ? FW_NORMAL : logFont.lfWeight;
      metrics->tmDigitizedAspectX = 96;
      metrics->tmDigitizedAspectY = 96;
      metrics->tmFirstChar = 0x20;
      metrics->tmLastChar = 0xFF;
      metrics->tmDefaultChar = '?';
      metrics->tmBreakChar = ' ';
      metrics->tmItalic = logFont.lfItalic ? 1 : 0;
      metrics->tmUnderlined = logFont.lfUnderline ? 1 : 0;
      metrics->tmStruckOut = logFont.lfStrikeOut ? 1 : 0;
      // In TEXTMETRIC the TMPF_FIXED_PITCH bit is set for variable-pitch fonts and cleared for
      // fixed-pitch ones.
      metrics->tmPitchAndFamily =
          static_cast<BYTE>(TMPF_VECTOR | TMPF_TRUETYPE | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
    });
    return measured ? TRUE : failWith(ERROR_INVALID_PARAMETER, FALSE);
  });
}

}  // extern "C"
