// The runtime's user-interface layer: windows as 32-bit handles over a
// backend interface, client rectangles, invalidation, paints over the
// window's own 32-bit surface, scroll bars, messages delivered to the
// window's handler, and system colours. The headless backend is an in-memory
// window that tests and command-line hosts drive by code; other backends
// implement quorlin::platform::Window.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "quorlin/platform/gdi.h"

using HWND = HANDLE;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// ---- messages the runtime delivers ----
constexpr UINT WM_SIZE = 0x0005;  // LPARAM: the new client width and height
constexpr UINT WM_PAINT = 0x000F;
// WPARAM: the virtual-key code (VK_); LPARAM unused by this runtime.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// WPARAM: the character typed, in 8-bit text.
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// Wheels: the high word of WPARAM is the signed turn in WHEEL_DELTA units per
// notch, the low word the key state. LPARAM is the pointer in client
// coordinates, as for the buttons (this runtime has no screen coordinates).
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr int WHEEL_DELTA = 120;

// Virtual-key codes of WM_KEYDOWN.
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_PRIOR = 0x21;  // Page Up
constexpr WPARAM VK_NEXT = 0x22;   // Page Down
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;

// Key-state bits of the mouse messages' WPARAM.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Scroll bars and the codes of WM_HSCROLL and WM_VSCROLL (low word of WPARAM;
// the high word is the thumb position for SB_THUMBPOSITION and SB_THUMBTRACK).
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
// Client coordinates travel as two signed 16-bit halves.
constexpr LPARAM MAKELPARAM(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<WORD>(x)) |
                             (static_cast<uint32_t>(static_cast<WORD>(y)) << 16));
}
constexpr int GET_X_LPARAM(LPARAM value) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(value))); }
constexpr int GET_Y_LPARAM(LPARAM value) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(value))); }

// The signed wheel turn of WM_MOUSEWHEEL and WM_MOUSEHWHEEL.
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM value) { return static_cast<int16_t>(HIWORD(value)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM value) { return LOWORD(value); }

// System cursors: resource numbers for LoadCursorA with no module.
using HCURSOR = HANDLE;
constexpr WORD IDC_ARROW = 32512;
constexpr WORD IDC_WAIT = 32514;  // the hourglass
constexpr WORD IDC_CROSS = 32515;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // FALSE once BeginPaint erased the background
  RECT rcPaint;
};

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
// bounds. `erase` is accepted and ignored.
QUORLIN_EXPORT BOOL WINAPI GetUpdateRect(HWND window, RECT* rect, BOOL erase);

// Delivers a message to the window's handler (quorlin::platform::
// setMessageHandler) and returns its answer; DefWindowProcA without one.
// 0 for a stale window.
QUORLIN_EXPORT LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling: WM_PAINT validates through BeginPaint and EndPaint;
// every other message answers 0.
QUORLIN_EXPORT LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the pending paint: sends WM_PAINT when the update region is not empty.
QUORLIN_EXPORT BOOL WINAPI UpdateWindow(HWND window);

// A device context over the window's surface, for the paint of WM_PAINT.
// Takes the update region (rcPaint: its bounds) and validates the window;
// when the region asked for erasing, fills it with COLOR_WINDOW first. No
// clipping to the region: the whole surface is drawable. 0 on failure.
QUORLIN_EXPORT HDC WINAPI BeginPaint(HWND window, PAINTSTRUCT* paint);
QUORLIN_EXPORT BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
// A device context over the window's surface for drawing outside a paint;
// give it back with ReleaseDC. The surface must keep its size meanwhile.
QUORLIN_EXPORT HDC WINAPI GetDC(HWND window);
QUORLIN_EXPORT int WINAPI ReleaseDC(HWND window, HDC dc);

// Scroll bars (SB_HORZ, SB_VERT). A range whose maximum is not above its
// minimum hides the bar; the position is kept inside a shown bar's range.
// `redraw` asks the backend to show the change now.
QUORLIN_EXPORT BOOL WINAPI SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
QUORLIN_EXPORT BOOL WINAPI GetScrollRange(HWND window, int bar, int* minimum, int* maximum);
// Returns the previous position, 0 on failure.
QUORLIN_EXPORT int WINAPI SetScrollPos(HWND window, int bar, int position, BOOL redraw);
QUORLIN_EXPORT int WINAPI GetScrollPos(HWND window, int bar);

// The system cursors IDC_ARROW, IDC_WAIT and IDC_CROSS (`name` made with
// MAKEINTRESOURCEA, `instance` 0); 0 for any other. The handles are fixed:
// nothing to free.
QUORLIN_EXPORT HCURSOR WINAPI LoadCursorA(HMODULE instance, const char* name);
// Makes `cursor` the pointer's shape over the window whose message this
// thread is handling (SendMessageA); outside a message it is only recorded.
// 0 is recorded and changes no window's shape. Returns the previous cursor.
QUORLIN_EXPORT HCURSOR WINAPI SetCursor(HCURSOR cursor);
QUORLIN_EXPORT HCURSOR WINAPI GetCursor();

}  // extern "C"

namespace quorlin::platform {

// A window's pixels: B, G, R, X bytes, rows top-down, `strideBytes` apart.
struct WindowSurface {
  void* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t strideBytes = 0;
};

struct ScrollBarState {
  int minimum = 0;
  int maximum = 0;
  int position = 0;
  bool visible = false;
  int redraws = 0;  // how often the backend was asked to show a change
};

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
  // Valid until the next resize.
  virtual WindowSurface surface() = 0;
  virtual ScrollBarState scrollBar(int bar) const = 0;
  virtual void setScrollBar(int bar, const ScrollBarState& state, bool redraw) = 0;
  // The surface was drawn on (EndPaint, or ReleaseDC after drawing outside
  // a paint): a backend that shows the window shows `area` (null: all) now.
  virtual void surfaceDrawn(const RECT* area);
  // The pointer's shape over the window: IDC_ARROW, IDC_WAIT or IDC_CROSS.
  virtual void setCursor(int shape);
};

// What a window delivers its messages to (a control, through its framework).
class QUORLIN_EXPORT MessageHandler {
 public:
  virtual LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~MessageHandler() = default;
};

// The in-memory backend.
class QUORLIN_EXPORT HeadlessWindow final : public Window {
 public:
  // The surface starts black.
  HeadlessWindow(int width, int height);
  RECT clientRect() const override { return RECT{0, 0, width_, height_}; }
  void invalidate(const RECT* area, bool erase) override;
  void validate(const RECT* area) override;
  UpdateRegion updateRegion() const override { return update_; }
  WindowSurface surface() override;
  ScrollBarState scrollBar(int bar) const override;
  void setScrollBar(int bar, const ScrollBarState& state, bool redraw) override;
  // A new client size gives a new surface and invalidates the whole window,
  // as a resize does. No device context of the window may be live.
  void resize(int width, int height);
  // The pixel at client (x, y) as 0x00RRGGBB; 0 outside the surface.
  uint32_t pixel(int x, int y) const;
  void setCursor(int shape) override { cursor_ = shape; }
  // The shape last set, IDC_ARROW at first.
  int cursor() const { return cursor_; }

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
  UpdateRegion update_;
  ScrollBarState horizontal_;
  ScrollBarState vertical_;
  int cursor_ = IDC_ARROW;
};

// Puts a backend's window in the handle table; 0 when the table is full.
QUORLIN_EXPORT HWND registerWindow(std::shared_ptr<Window> window);
// The window behind a live handle, else null.
QUORLIN_EXPORT std::shared_ptr<Window> findWindow(HWND handle);
// The handler that gets the window's messages; null detaches it. The handler
// must detach itself before it goes away. False for a stale window.
QUORLIN_EXPORT bool setMessageHandler(HWND handle, MessageHandler* handler);

}  // namespace quorlin::platform
