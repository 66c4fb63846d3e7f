// The runtime's user-interface layer: windows as 32-bit handles over a
// backend interface, client rectangles, invalidation, and system colours.
// The headless backend is an in-memory window that tests and command-line
// hosts drive by code; other backends implement quorlin::platform::Window.
#pragma once

#include <memory>

#include "quorlin/platform/gdi.h"

using HWND = HANDLE;

// System colour indexes of GetSysColor.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int QUORLIN_SYSTEM_COLOR_COUNT = 31;

extern "C" {

// The fixed system colour table of this runtime; 0 for an unknown index.
QUORLIN_EXPORT COLORREF WINAPI GetSysColor(int index);

// A headless window whose client area is `width` by `height` pixels; 0 when
// a size is negative or above QUORLIN_MAX_BITMAP_DIMENSION.
QUORLIN_EXPORT HWND WINAPI QuorlinCreateHeadlessWindow(int width, int height);
QUORLIN_EXPORT BOOL WINAPI DestroyWindow(HWND window);
QUORLIN_EXPORT BOOL WINAPI IsWindow(HWND window);
// Client coordinates: left and top are 0.
QUORLIN_EXPORT BOOL WINAPI GetClientRect(HWND window, RECT* rect);
// Adds `rect` (null: the whole client area) to the window's update region;
// `erase` asks the next paint to erase the background first.
QUORLIN_EXPORT BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Null `rect` empties the update region; a rectangle is taken away only when
// it covers the region's bounds.
QUORLIN_EXPORT BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
// Nonzero when the update region is not empty; `rect` (may be null) gets its
// bounds. `erase` is accepted and ignored: nothing paints here.
QUORLIN_EXPORT BOOL WINAPI GetUpdateRect(HWND window, RECT* rect, BOOL erase);

}  // extern "C"

namespace quorlin::platform {

struct UpdateRegion {
  bool pending = false;
  RECT bounds{};  // bounding rectangle of everything invalidated since the last validation
  bool erase = false;
};

// What a window backend provides to the runtime.
class QUORLIN_EXPORT Window {
 public:
  virtual ~Window();
  virtual RECT clientRect() const = 0;
  virtual void invalidate(const RECT* area, bool erase) = 0;
  virtual void validate(const RECT* area) = 0;
  virtual UpdateRegion updateRegion() const = 0;
};

// The in-memory backend.
class QUORLIN_EXPORT HeadlessWindow final : public Window {
 public:
  HeadlessWindow(int width, int height) : width_(width), height_(height) {}
  RECT clientRect() const override { return RECT{0, 0, width_, height_}; }
  void invalidate(const RECT* area, bool erase) override;
  void validate(const RECT* area) override;
  UpdateRegion updateRegion() const override { return update_; }
  // A new client size invalidates the whole window, as a resize does.
  void resize(int width, int height);

 private:
  int width_;
  int height_;
  UpdateRegion update_;
};

// Puts a backend's window in the handle table; 0 when the table is full.
QUORLIN_EXPORT HWND registerWindow(std::shared_ptr<Window> window);
// The window behind a live handle, else null.
QUORLIN_EXPORT std::shared_ptr<Window> findWindow(HWND handle);

}  // namespace quorlin::platform
