#include "drawing_list_renderer.h"

namespace quorlin::engine::render {

Status drawDrawingList(HGLOBAL, const Placement&, Canvas&) {
  return fail("drawing lists are drawn once the GDI text layer is in place");
}

}  // namespace quorlin::engine::render
