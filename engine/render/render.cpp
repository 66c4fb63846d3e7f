/*
 * Turns a render request and its document record into a PageView and draws it. Progress goes to
 * the record's control only for pages of four million pixels or more. No view results when the
 * document is missing or unloaded, the angle is not a quarter turn, or the page does not exist.
 */
#include "render.h"

#include "progress_route.h"

namespace quorlin::engine::render {
namespace {

// For example, a 2600 × 1600 page has 4,160,000 pixels and reports progress, while a 2000 × 1600
// page does not.
constexpr int64_t LARGE_PAGE_PIXELS = 4'000'000;  // pages this big report progress while drawn

RasterMode modeOf(uint32_t flags) {
  // Scale-to-gray is checked first, so it wins when both flags are set.
  if (flags & RENDER_SCALE_TO_GRAY) return RasterMode::ScaleToGray;
  if (flags & RENDER_PRESERVE_BLACK) return RasterMode::PreserveBlack;
  return RasterMode::Normal;
}

}  // namespace

std::optional<PageView> viewFor(Engine& engine, const RenderParams& params, DocumentRecord& record) {
  const Document* doc = engine.document(record);
  auto turns = quarterTurns(params.rotation);
  if (!doc || !doc->loaded() || !turns) return std::nullopt;
  // Drawing kinds take their page from drawingPageNumber; all other kinds use pageNumber.
  const bool drawing = doc->kind() == KIND_DRAWING || doc->kind() == KIND_DRAWING_EX;
  auto entry = engine.pageEntry(record, drawing ? params.drawingPageNumber : params.pageNumber);
  if (!entry) return std::nullopt;
  PageView view;
  view.kind = doc->kind();
  view.page = *entry;
  view.turns = *turns;
  view.sourceX = params.sourceX;
  view.sourceY = params.sourceY;
  view.scaleX = params.scaleX;
  view.scaleY = params.scaleY;
  // Only the low 24 bits of each colour are kept before conversion.
  view.foreground = pixelFromColorref(params.foreground & 0xFFFFFF);
  view.background = pixelFromColorref(params.background & 0xFFFFFF);
  view.mode = modeOf(params.flags);
  return view;
}

Status renderWithProgress(const DocumentRecord& record, const PageView& view, Canvas& canvas) {
  // Widened to 64 bits before multiplying so the product of two large sides still fits.
  const int64_t pagePixels = int64_t{view.page.width} * view.page.height;
  if (pagePixels < LARGE_PAGE_PIXELS) return renderView(view, canvas);
  ProgressRoute progress(record);
  return renderView(view, canvas, [&](int32_t percent) { return progress.forward(percent); });
}

}  // namespace quorlin::engine::render
