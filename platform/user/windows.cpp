// Window handles over backends, and the headless backend.
#include <algorithm>

#include "../kernel/handle_table.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/user.h"

namespace quorlin::platform {
namespace {

class WindowObject final : public HandleObject {
 public:
  static constexpr HandleKind kKind = HandleKind::Window;
  explicit WindowObject(std::shared_ptr<Window> backend) : window(std::move(backend)) {}
  HandleKind kind() const noexcept override { return kKind; }
  const std::shared_ptr<Window> window;
};

RECT clipped(const RECT& area, const RECT& client) {
  return RECT{std::max(area.left, client.left), std::max(area.top, client.top),
              std::min(area.right, client.right), std::min(area.bottom, client.bottom)};
}

bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

bool covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

Window::~Window() = default;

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

void HeadlessWindow::validate(const RECT* area) {
  if (area && !covers(*area, update_.bounds)) return;
  update_ = UpdateRegion{};
}

void HeadlessWindow::resize(int width, int height) {
  width_ = width;
  height_ = height;
  update_ = UpdateRegion{};
  invalidate(nullptr, true);
}

HWND registerWindow(std::shared_ptr<Window> window) {
  if (!window) return 0;
  const HWND handle = HandleTable::instance().add(std::make_shared<WindowObject>(std::move(window)));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

std::shared_ptr<Window> findWindow(HWND handle) {
  auto object = HandleTable::instance().find<WindowObject>(handle);
  if (!object) return nullptr;
  return object->window;
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

namespace {

std::shared_ptr<Window> windowOrError(HWND handle) {
  auto window = findWindow(handle);
  if (!window) SetLastError(ERROR_INVALID_HANDLE);
  return window;
}

}  // namespace

extern "C" {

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

BOOL WINAPI GetUpdateRect(HWND handle, RECT* rect, BOOL) {
  auto window = windowOrError(handle);
  if (!window) return FALSE;
  const UpdateRegion update = window->updateRegion();
  if (rect) *rect = update.pending ? update.bounds : RECT{};
  return update.pending ? TRUE : FALSE;
}

}  // extern "C"
