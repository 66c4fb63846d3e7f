// The engine's two drawing operations: a page view into a device context,
// and a quick-view file written through the writer plug-in.
#pragma once

#include <optional>

#include "engine.h"
#include "page_renderer.h"
#include "quorlin/engine/records.h"

namespace quorlin::engine::render {

using quorlin::engine::render::quarterTurns;

// The view a render request asks for; nothing when the document has no such page.
std::optional<PageView> viewFor(Engine& engine, const RenderParams& params, DocumentRecord& record);

// Draws the view, passing progress on to the record's control for large pages.
Status renderWithProgress(const DocumentRecord& record, const PageView& view, Canvas& canvas);

int32_t renderPage(Engine& engine, const RenderParams& params, DocumentRecord& record);

int32_t makeQuickView(Engine& engine, DocumentRecord& record, int32_t width, int32_t height,
                      bool mono, const char* path, const RenderParams& params);

// A packed DIB of the canvas: 24 bits, or 1 bit (black and white) when mono.
HGLOBAL packedDibOf(const Canvas& canvas, bool mono);

}  // namespace quorlin::engine::render
