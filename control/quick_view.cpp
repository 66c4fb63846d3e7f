// Quick views: a small picture of the current page, of the whole page or of
// the part the window shows, written by the engine beside the document.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

constexpr uint32_t QUICK_VIEW_BACKGROUND = 0xFFFFFF;
constexpr uint32_t DRAWING_QUICK_VIEW_FOREGROUND = 0xFF000000u;
constexpr int16_t VIEW_FLAG_KEEP_VECTOR_COLORS = 0x02;
constexpr const char* QUICK_VIEW_EXTENSION = ".XQV";

int32_t truncatedToInt32(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN),
                                         static_cast<double>(INT32_MAX)));
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

std::string QuickViewName(const std::string& document) {
  if (document.empty()) return {};
  const size_t slash = document.find_last_of('/');
  const size_t dot = document.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string name = (hasExtension ? document.substr(0, dot) : document) + QUICK_VIEW_EXTENSION;
  if (name.size() > MAX_PATH_CHARS || name == document) return {};
  return name;
}

void CQuorlinCtrl::WriteQuickView() {
  RenderParams params{};
  double scale = 0.0;
  if (m_quickViewType == QV_TYPE_DISPLAY) {
    const RECT client = ClientRect();
    double visibleWidth = std::trunc((client.right - client.left) / m_zoom);
    if (visibleWidth > m_pageWidth) visibleWidth = m_pageWidth;
    // A window under one page unit wide takes one unit.
    scale = m_qvWidth / std::max(visibleWidth, 1.0);
    params.sourceX = truncatedToInt32(m_originX);
    params.sourceY = truncatedToInt32(m_originY);
  } else {
    scale = std::min(ratio(m_qvWidth, m_pageWidth), ratio(m_qvHeight, m_pageHeight));
  }
  params.background = QUICK_VIEW_BACKGROUND;
  params.foreground = IsDrawing() ? DRAWING_QUICK_VIEW_FOREGROUND : 0;
  params.pageNumber = params.drawingPageNumber = m_pageNumber;
  RECT destination{0, 0, m_qvWidth, m_qvHeight};
  const UniquePointerHandle destinationHandle(QuorlinRegisterPointer(&destination));
  params.destination = destinationHandle.get();
  params.scaleX = params.scaleY = scale;
  if (m_rasterScale == RASTER_SCALE_PRESERVE_BLACK) params.flags |= RENDER_PRESERVE_BLACK;
  if (m_rasterScale == RASTER_SCALE_TO_GRAY) params.flags |= RENDER_SCALE_TO_GRAY;
  if ((m_viewFlag & VIEW_FLAG_KEEP_VECTOR_COLORS) || m_keepVectorColors) params.flags |= RENDER_KEEP_VECTOR_COLORS;
  if (m_viewRotation != 0.0) {
    params.rotation = m_viewRotation;
    params.rotatedWidth = m_pageWidth;
    params.rotatedHeight = m_pageHeight;
  }
  // Empty (refused by the engine) with no document, or with no name that
  // leaves the document whole.
  const std::string name = QuickViewName(std::string(m_doc.fileName, strnlen(m_doc.fileName, sizeof m_doc.fileName)));
  GetEngine().MakeQuickView(&m_doc, m_qvWidth, m_qvHeight, m_qvMono, name.c_str(), &params);
}

}  // namespace quorlin::control
