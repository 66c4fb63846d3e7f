// Fonts for GDI text: faces found by fontconfig from a LOGFONTA's family,
// weight and slant, sized and rendered by FreeType. One process-wide cache
// owns the FreeType library and the open faces; FreeType faces are not safe
// to share between threads, so every use runs under the cache's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "quorlin/platform/gdi.h"

namespace quorlin::platform {

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;
  int internalLeading = 0;
  int averageWidth = 0;
  int maxWidth = 0;
  int underlinePosition = 0;   // below the baseline, pixels
  int strikeoutPosition = 0;   // above the baseline, pixels
  int lineThickness = 1;
  bool fixedPitch = false;
};

// A glyph's grey coverage (0 to 255), placed relative to the pen position on
// the baseline: its top-left pixel is `left` right of the pen and `top` above
// the baseline. Valid until the next glyph is rendered.
struct GlyphCoverage {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int pitch = 0;
  const uint8_t* coverage = nullptr;
  int advance = 0;
};

// A face at the size a LOGFONTA asks for; lives only inside FontCache::use.
class SizedFont {
 public:
  virtual ~SizedFont() = default;
  virtual const FontMetrics& metrics() const = 0;
  virtual int advance(unsigned char character) = 0;
  virtual GlyphCoverage render(unsigned char character) = 0;
};

class FontCache {
 public:
  static FontCache& instance();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // Runs `body` with the font sized as `font` says; false (body not run) when
  // no face can be found or loaded.
  bool use(const LOGFONTA& font, const std::function<void(SizedFont&)>& body);

  // The font file chosen for `font`; empty when there is none.
  std::string fileFor(const LOGFONTA& font);

 private:
  FontCache();
  struct Face;
  Face* faceFor(const LOGFONTA& font);  // under mutex_

  std::mutex mutex_;
  struct Library;
  std::unique_ptr<Library> library_;
  std::map<std::string, std::unique_ptr<Face>> facesByRequest_;
};

// FontCache::instance().fileFor, exported so that the runtime's tests can see
// which face a LOGFONTA resolves to.
QUORLIN_EXPORT std::string fontFileFor(const LOGFONTA& font);

}  // namespace quorlin::platform
