// Window handles over backends, and the headless backend.
#include <algorithm>

#include "../kernel/handle_table.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/surface_dc.h"
#include "quorlin/platform/user.h"

namespace quorlin::platform {
namespace {

// A handle-table entry for a window: the shared backend plus a non-owning handler pointer. Null
// sends messages to DefWindowProcA. A handler must stay alive while it is set, which is why tests
// reset it to nullptr.
class WindowObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Window;
  explicit WindowObject(std::shared_ptr<Window> backend) : window(std::move(backend)) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  const std::shared_ptr<Window> window;
  MessageHandler* handler = nullptr;
};

// Intersection of the two rectangles. With no overlap the result is inverted and isEmpty catches
// it. For example, {150,50,400,60} in client {0,0,200,100} gives {150,50,200,60}.
RECT clipped(const RECT& area, const RECT& client) {
  return RECT{std::max(area.left, client.left), std::max(area.top, client.top),
              std::min(area.right, client.right), std::min(area.bottom, client.bottom)};
}

// Zero-width, zero-height and inverted rectangles all count as empty.
bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

bool covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

Window::~Window() = default;
// Default no-ops for backends that need no notice of drawing or cursor changes.
void Window::surfaceDrawn(const RECT*) {}
void Window::setCursor(int) {}

// The width × height product is computed in size_t, and the vector starts zeroed, so pixels never
// drawn read 0.
HeadlessWindow::HeadlessWindow(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

WindowSurface HeadlessWindow::surface() {
  // Rows are packed with no padding: the stride is width × 4 bytes.
  return WindowSurface{pixels_.data(), width_, height_, static_cast<ptrdiff_t>(width_) * 4};
}

ScrollBarState HeadlessWindow::scrollBar(int bar) const {
  // Any bar other than SB_VERT maps to the horizontal state; the public calls filter with
  // isScrollBar first.
  return bar == SB_VERT ? vertical_ : horizontal_;
}

void HeadlessWindow::setScrollBar(int bar, const ScrollBarState& state, bool redraw) {
  ScrollBarState& target = bar == SB_VERT ? vertical_ : horizontal_;
  // The redraw count is carried from the stored state, not from `state`, so a caller cannot reset
  // it. It grows by one only on redraw.
  const int redraws = target.redraws + (redraw ? 1 : 0);
  target = state;
  target.redraws = redraws;
}

uint32_t HeadlessWindow::pixel(int x, int y) const {
  // Out-of-range reads give 0, and the top byte is masked off so only RGB is compared.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] & 0xFFFFFF;
}

// A null area means the whole client area, and areas are clipped to it. Empty additions are
// ignored entirely, even their erase flag. Only a bounding box is kept: {10,10,20,20} then
// {150,50,200,60} gives {10,10,200,60}. Erase stays set until validation.
void HeadlessWindow::invalidate(const RECT* area, bool erase) {
  const RECT client = clientRect();
  const RECT added = area ? clipped(*area, client) : client;
  if (isEmpty(added)) return;
  if (!update_.pending) {
    update_.bounds = added;
  } else {
    update_.bounds = RECT{std::min(update_.bounds.left, added.left),
                          std::min(update_.bounds.top, added.top),
                          std::max(update_.bounds.right, added.right),
                          std::max(update_.bounds.bottom, added.bottom)};
  }
  update_.pending = true;
  update_.erase = update_.erase || erase;
}

// All or nothing: null, or an area covering the bounds, clears the region and its erase flag. A
// partial area changes nothing, since only a bounding box is held.
void HeadlessWindow::validate(const RECT* area) {
  if (area && !covers(*area, update_.bounds)) return;
  update_ = UpdateRegion{};
}

void HeadlessWindow::resize(int width, int height) {
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // The old region is cleared before the new full-client invalidation, so stale bounds are not
  // merged in. Erase makes the next paint fill the new surface.
  update_ = UpdateRegion{};
  invalidate(nullptr, true);
}

// A null backend gives 0 without an error code. A table result of 0 is reported as out of memory.
HWND registerWindow(std::shared_ptr<Window> window) {
  if (!window) return 0;
  const HWND handle = HandleTable::instance().add(std::make_shared<WindowObject>(std::move(window)));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

// Null when the table holds no WindowObject for the handle.
std::shared_ptr<Window> findWindow(HWND handle) {
  auto object = HandleTable::instance().find<WindowObject>(handle);
  if (!object) return nullptr;
  return object->window;
}

bool setMessageHandler(HWND handle, MessageHandler* handler) {
  auto object = HandleTable::instance().find<WindowObject>(handle);
  if (!object) return false;
  object->handler = handler;
  return true;
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

namespace {

// findWindow plus ERROR_INVALID_HANDLE on failure, for the public calls.
std::shared_ptr<Window> windowOrError(HWND handle) {
  auto window = findWindow(handle);
  if (!window) SetLastError(ERROR_INVALID_HANDLE);
  return window;
}

HDC surfaceDC(Window& window) {
  const WindowSurface surface = window.surface();
  // A 0×0 window has no drawable surface, so GetDC and BeginPaint give no DC for it.
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return createSurfaceDC(surface.pixels, surface.width, surface.height, surface.strideBytes);
}

void fillWithWindowColour(HDC dc, const RECT& area) {
  const HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

bool isScrollBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// System cursors are fixed handles outside the handle table, apart from the
// stock GDI objects' range.
constexpr uint32_t CURSOR_HANDLE_BASE = 0x80010000u;

bool isSystemCursor(uint32_t id) { return id == IDC_ARROW || id == IDC_WAIT || id == IDC_CROSS; }

// What a thread's input state holds, as Windows keeps it per thread: the
// cursor last set, and the window whose message is being handled.
struct ThreadInput {
  // Starts as the same handle LoadCursorA returns for IDC_ARROW. A handling value of 0 means no
  // message is being handled.
  HCURSOR cursor = CURSOR_HANDLE_BASE | IDC_ARROW;
  HWND handling = 0;
};

ThreadInput& threadInput() {
  // thread_local, so each thread has its own cursor and handling window.
  thread_local ThreadInput input;
  return input;
}

// Marks the window whose message this thread handles; nested sends restore
// the outer window when they return.
class HandlingScope {
 public:
  // Saves the outer value so nested SendMessageA calls restore it on return, even when the handler
  // throws.
  explicit HandlingScope(HWND window) : previous_(threadInput().handling) { threadInput().handling = window; }
  ~HandlingScope() { threadInput().handling = previous_; }
  HandlingScope(const HandlingScope&) = delete;
  HandlingScope& operator=(const HandlingScope&) = delete;

 private:
  HWND previous_;
};

// A hidden bar (no room) holds its minimum.
int clampedPosition(const ScrollBarState& state, int position) {
  // The upper bound is never below the lower one, so std::clamp's requirement holds even when
  // maximum < minimum. For example, range 0..-200 with position 30 gives 0.
  return std::clamp(position, state.minimum, std::max(state.minimum, state.maximum));
}

}  // namespace

extern "C" {

// Sizes from 0 up to QUORLIN_MAX_BITMAP_DIMENSION inclusive are accepted.
HWND WINAPI QuorlinCreateHeadlessWindow(int width, int height) {
  if (width < 0 || height < 0 || width > QUORLIN_MAX_BITMAP_DIMENSION ||
      height > QUORLIN_MAX_BITMAP_DIMENSION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerWindow(std::make_shared<HeadlessWindow>(width, height));
}

BOOL WINAPI DestroyWindow(HWND window) {
  if (!HandleTable::instance().remove(window, HandleKind::Window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return findWindow(window) ? TRUE : FALSE; }

BOOL WINAPI GetClientRect(HWND handle, RECT* rect) {
  auto window = windowOrError(handle);
  if (!window || !rect) return FALSE;
  *rect = window->clientRect();
  return TRUE;
}

BOOL WINAPI InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  auto window = windowOrError(handle);
  if (!window) return FALSE;
  window->invalidate(rect, erase != FALSE);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND handle, const RECT* rect) {
  auto window = windowOrError(handle);
  if (!window) return FALSE;
  window->validate(rect);
  return TRUE;
}

// The erase argument is ignored. When nothing is pending, rect receives an empty RECT. rect may be
// null when only the result is wanted.
BOOL WINAPI GetUpdateRect(HWND handle, RECT* rect, BOOL) {
  auto window = windowOrError(handle);
  if (!window) return FALSE;
  const UpdateRegion update = window->updateRegion();
  if (rect) *rect = update.pending ? update.bounds : RECT{};
  return update.pending ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  auto object = HandleTable::instance().find<WindowObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  try {
    // Marks this window for SetCursor while the message runs. Exceptions from the handler or the
    // default handling are swallowed and reported as result 0.
    const HandlingScope handling(handle);
    if (object->handler) return object->handler->windowProc(handle, message, wParam, lParam);
    return DefWindowProcA(handle, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Only WM_PAINT has default handling: BeginPaint validates the region and EndPaint releases the
// DC. Every message returns 0.
LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM, LPARAM) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    if (BeginPaint(handle, &paint)) EndPaint(handle, &paint);
  }
  return 0;
}

BOOL WINAPI UpdateWindow(HWND handle) {
  auto window = windowOrError(handle);
  if (!window) return FALSE;
  // WM_PAINT is sent synchronously and only when an update is pending. A live window returns TRUE
  // either way.
  if (window->updateRegion().pending) SendMessageA(handle, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  auto window = windowOrError(handle);
  if (!window || !paint) return 0;
  // The region is read before validating, so rcPaint keeps the old bounds while the window is
  // already valid. An invalidation made during the paint is therefore kept for the next one.
  // Validation happens even if no DC can be made.
  const UpdateRegion update = window->updateRegion();
  window->validate(nullptr);
  *paint = PAINTSTRUCT{};
  paint->rcPaint = update.pending ? update.bounds : RECT{};
  paint->hdc = surfaceDC(*window);
  // Erasing fills rcPaint with the window colour before the handler draws, and only when erase was
  // asked for.
  if (paint->hdc && update.pending && update.erase) fillWithWindowColour(paint->hdc, paint->rcPaint);
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND handle, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  // The DC is deleted first, then the backend is told through surfaceDrawn. A stale window handle
  // only skips that notice.
  const BOOL deleted = DeleteDC(paint->hdc);
  if (auto window = findWindow(handle)) window->surfaceDrawn(nullptr);
  return deleted;
}

HDC WINAPI GetDC(HWND handle) {
  auto window = windowOrError(handle);
  return window ? surfaceDC(*window) : 0;
}

int WINAPI ReleaseDC(HWND handle, HDC dc) {
  // Returns 1 on success and 0 only when the DC cannot be deleted. The window handle is used only
  // for the surfaceDrawn notice.
  if (!DeleteDC(dc)) return 0;
  if (auto window = findWindow(handle)) window->surfaceDrawn(nullptr);
  return 1;
}

BOOL WINAPI SetScrollRange(HWND handle, int bar, int minimum, int maximum, BOOL redraw) {
  auto window = windowOrError(handle);
  if (!window || !isScrollBar(bar)) return FALSE;
  // Starts from the stored state so that the position and redraw count carry over. The old
  // position is re-clamped into the new range.
  ScrollBarState state = window->scrollBar(bar);
  state.minimum = minimum;
  state.maximum = maximum;
  // Visible only with room to move: a range of 0..0 hides the bar.
  state.visible = maximum > minimum;
  state.position = clampedPosition(state, state.position);
  window->setScrollBar(bar, state, redraw != FALSE);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND handle, int bar, int* minimum, int* maximum) {
  auto window = windowOrError(handle);
  if (!window || !isScrollBar(bar) || !minimum || !maximum) return FALSE;
  const ScrollBarState state = window->scrollBar(bar);
  *minimum = state.minimum;
  *maximum = state.maximum;
  return TRUE;
}

int WINAPI SetScrollPos(HWND handle, int bar, int position, BOOL redraw) {
  auto window = windowOrError(handle);
  if (!window || !isScrollBar(bar)) return 0;
  ScrollBarState state = window->scrollBar(bar);
  // Returns the position before this call, not the clamped new one.
  const int previous = state.position;
  state.position = clampedPosition(state, position);
  window->setScrollBar(bar, state, redraw != FALSE);
  return previous;
}

int WINAPI GetScrollPos(HWND handle, int bar) {
  auto window = windowOrError(handle);
  if (!window || !isScrollBar(bar)) return 0;
  return window->scrollBar(bar).position;
}

HCURSOR WINAPI LoadCursorA(HMODULE instance, const char* name) {
  const auto id = reinterpret_cast<uintptr_t>(name);
  // Only module 0 with a resource id (a pointer value of at most 0xFFFF) naming one of the three
  // system cursors is accepted.
  if (instance != 0 || id > 0xFFFF || !isSystemCursor(static_cast<uint32_t>(id))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The id sits in the low 16 bits of a fixed base, so each id always gives the same handle and
  // SetCursor can recover the id.
  return CURSOR_HANDLE_BASE | static_cast<uint32_t>(id);
}

// Always records the handle for this thread and returns the previous one. The backend's shape
// changes only for a handle built from CURSOR_HANDLE_BASE with a system id, and only while a live
// window's message is being handled. Outside a message, handling is 0 and no window is found.
HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  ThreadInput& input = threadInput();
  const HCURSOR previous = input.cursor;
  input.cursor = cursor;
  const uint32_t id = cursor & 0xFFFF;
  if ((cursor & ~0xFFFFu) == CURSOR_HANDLE_BASE && isSystemCursor(id))
    if (auto window = findWindow(input.handling)) window->setCursor(static_cast<int>(id));
  return previous;
}

// Returns whatever was last recorded on this thread, even a handle that names no system cursor.
HCURSOR WINAPI GetCursor() { return threadInput().cursor; }

}  // extern "C"
