// Modal dialogs from templates, their controls, and the headless presenter.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <utility>

#include "../gdi/font_cache.h"
#include "quorlin/platform/dialog.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/resources.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::platform {
namespace {

// A window with no surface of its own: a dialog or one of its controls as
// the runtime keeps them; a presenter draws them its own way.
class FrameWindow : public Window {
 public:
  // The client area always starts at the origin and has the size of pixels, which makeItem or
  // runModalDialog fill from the template's dialog units; no frame or caption is taken off.
  RECT clientRect() const override { return RECT{0, 0, pixels.right - pixels.left, pixels.bottom - pixels.top}; }
  // These painting and scrolling calls do nothing, because the window has no surface: the update
  // region stays empty and scroll bars read as default state.
  void invalidate(const RECT*, bool) override {}
  void validate(const RECT*) override {}
  UpdateRegion updateRegion() const override { return UpdateRegion{}; }
  WindowSurface surface() override { return WindowSurface{}; }
  ScrollBarState scrollBar(int) const override { return ScrollBarState{}; }
  void setScrollBar(int, const ScrollBarState&, bool) override {}
  // The window's rectangle in pixels, relative to the dialog; clientRect takes only its size.
  RECT pixels{};
};

// One control of a dialog; the handle comes from registerWindow, and the bitmap in state.image,
// loaded for a picture, is deleted with the item.
class ItemWindow final : public FrameWindow {
 public:
  ~ItemWindow() override {
    if (state.image) DeleteObject(state.image);
  }
  // The state that the Dlg* functions read and change and that dialogState copies out.
  DialogItemState state;
  HWND handle = 0;
};

// A dialog's runtime record; destroying it destroys every item window it holds by handle.
class DialogWindow final : public FrameWindow {
 public:
  ~DialogWindow() override {
    for (const auto& item : items) DestroyWindow(item->handle);
  }
  std::string title;
  DWORD style = 0;
  std::string fontName;
  int pointSize = 0;
  std::string fontFile;
  DialogBaseUnits base;
  // Items keep the template's order, which attachBuddies relies on to find the control before an
  // up-down.
  std::vector<std::shared_ptr<ItemWindow>> items;
  // Set by EndDialog; runModalDialog returns result once the modal run is over.
  bool ended = false;
  INT_PTR result = 0;
};

// Windows draws dialogs at 96 pixels an inch.
constexpr int DIALOG_DPI = 96;
// A list or combo box takes at most 65536 lines; adding one more gives LB_ERR.
constexpr size_t MAX_ITEM_LINES = 1u << 16;

// Gives null when the handle is unknown or names a window that is not a dialog, such as one of its
// items.
std::shared_ptr<DialogWindow> dialogOf(HWND handle) { return std::dynamic_pointer_cast<DialogWindow>(findWindow(handle)); }

// Searches the items in order, so with duplicate ids the first wins; an unknown id sets
// ERROR_INVALID_PARAMETER, while an unknown dialog only returns null.
ItemWindow* itemOf(HWND dialog, int id) {
  auto window = dialogOf(dialog);
  if (!window) return nullptr;
  for (const auto& item : window->items)
    if (item->state.id == id) return item.get();
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

void notify(HWND dialog, const ItemWindow& item, WORD code) {
  // The id goes in the low word, cut to 16 bits, and the notification code in the high word;
  // lParam carries the control's handle.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item.state.id), code),
               static_cast<LPARAM>(item.handle));
}

class HeadlessPresenter final : public DialogPresenter {
 public:
  // Each modal run takes the oldest queued script, if any; if the dialog is still open afterwards,
  // Escape gives the handler its chance to cancel, and a forced IDCANCEL end makes sure the run
  // never waits.
  void runModal(HWND dialog) override {
    if (!scripts.empty()) {
      auto steps = std::move(scripts.front());
      scripts.pop_front();
      steps(dialog);
    }
    if (!isDialogEnded(dialog)) pressEscape(dialog);
    if (!isDialogEnded(dialog)) EndDialog(dialog, IDCANCEL);
  }
  // Each box is recorded and answered with IDOK whatever buttons its type asks for.
  int messageBox(HWND, const std::string& text, const std::string& caption, UINT) override {
    shown.push_back(ShownMessageBox{text, caption});
    return IDOK;
  }
  std::deque<std::function<void(HWND)>> scripts;
  std::vector<ShownMessageBox> shown;
};

// Each thread has its own presenter choice; without one set, the headless presenter serves.
struct ThreadDialogs {
  HeadlessPresenter headless;
  DialogPresenter* presenter = nullptr;
  DialogPresenter& current() { return presenter ? *presenter : headless; }
};

ThreadDialogs& threadDialogs() {
  thread_local ThreadDialogs dialogs;
  return dialogs;
}

// The dialog font as a LOGFONTA: its points at the dialog's 96 pixels an inch.
LOGFONTA dialogFont(const char* name, int pointSize) {
  LOGFONTA font{};
  // Points become pixels at 96 per inch, rounded to nearest, and the minus sign asks for a
  // character height; for 8 points, (768 + 36) / 72 gives 11.
  font.lfHeight = -(pointSize * DIALOG_DPI + 36) / 72;
  font.lfWeight = 400;
  // A face name too long for lfFaceName is cut short and still ends in a terminator; a null name
  // gives an empty face.
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", name ? name : "");
  return font;
}

// Owns one GDI font and deletes it once; copying is forbidden so no second owner can delete it
// again.
class GdiFont {
 public:
  GdiFont(const char* name, int pointSize) {
    const LOGFONTA font = dialogFont(name, pointSize);
    font_ = CreateFontIndirectA(&font);
  }
  ~GdiFont() {
    if (font_) DeleteObject(font_);
  }
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_ = 0;
};

// A picture's bitmap: its text is the resource id, as a decimal.
HANDLE pictureOf(HMODULE resources, const std::string& text) {
  // The whole text must be a decimal of at most 0xFFFF: "101" loads bitmap 101, while "", "101a"
  // or "70000" give 0, as does a null module.
  unsigned id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (!resources || error != std::errc{} || end != text.data() + text.size() || id > 0xFFFF) return 0;
  return LoadBitmapA(resources, MAKEINTRESOURCEA(static_cast<WORD>(id)));
}

std::shared_ptr<ItemWindow> makeItem(const DialogItemTemplate& t, DialogBaseUnits base, HMODULE resources) {
  auto item = std::make_shared<ItemWindow>();
  item->state.id = t.id;
  item->state.kind = t.kind;
  item->state.text = t.text ? t.text : "";
  item->state.style = t.style;
  item->state.pixels = dialogUnitsToPixels(t.units, base);
  // The same rectangle goes into the window and the state, so clientRect and dialogState agree.
  item->pixels = item->state.pixels;
  if (t.kind == DialogItemKind::Picture) item->state.image = pictureOf(resources, item->state.text);
  if (t.kind == DialogItemKind::UpDown) {
    // An up-down control's range starts as 100 (bottom) to 0 (top).
    item->state.minimum = 100;
    item->state.maximum = 0;
  }
  return item;
}

// An up-down control with UDS_AUTOBUDDY takes the control before it.
void attachBuddies(DialogWindow& dialog) {
  // The scan starts at the second item because the first has no control before it; an auto-buddy
  // up-down in first place keeps no buddy.
  for (size_t i = 1; i < dialog.items.size(); ++i) {
    DialogItemState& state = dialog.items[i]->state;
    if (state.kind == DialogItemKind::UpDown && (state.style & UDS_AUTOBUDDY))
      state.buddy = dialog.items[i - 1]->state.id;
  }
}

void setUpDownPosition(DialogWindow& dialog, DialogItemState& upDown, int position) {
  // The range may run either way (it starts as 100 to 0), so the position is clamped between the
  // smaller and larger end: 150 becomes 100 and -5 becomes 0.
  const int low = std::min(upDown.minimum, upDown.maximum);
  const int high = std::max(upDown.minimum, upDown.maximum);
  upDown.position = std::clamp(position, low, high);
  // With UDS_SETBUDDYINT, the clamped position is written as decimal text into each item whose id
  // is the buddy id.
  if (!(upDown.style & UDS_SETBUDDYINT)) return;
  for (const auto& item : dialog.items)
    if (item->state.id == upDown.buddy) item->state.text = std::to_string(upDown.position);
}

// List boxes and combo boxes share these messages; any other message is answered with 0.
LRESULT lineMessage(DialogItemState& item, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING:
    case CB_ADDSTRING:
      // A null string or a full list fails; otherwise the line goes at the end and its index is
      // returned.
      if (!lParam || item.lines.size() >= MAX_ITEM_LINES) return LB_ERR;
      item.lines.emplace_back(reinterpret_cast<const char*>(lParam));
      return static_cast<LRESULT>(item.lines.size() - 1);
    case LB_SETCURSEL:
    case CB_SETCURSEL: {
      // wParam passes through int so that -1 sent as an all-ones WPARAM stays -1.
      const auto line = static_cast<intptr_t>(static_cast<int>(wParam));
      item.selection = line >= 0 && static_cast<size_t>(line) < item.lines.size() ? static_cast<int>(line) : -1;
      // An out-of-range index clears the selection and fails: with 3 lines, 5 gives LB_ERR and 1
      // gives 1, while -1 clears it and returns -1 without error.
      return item.selection == -1 && line != -1 ? LB_ERR : item.selection;
    }
    case LB_GETCURSEL:
    case CB_GETCURSEL: return item.selection;
    case LB_GETCOUNT:
    case CB_GETCOUNT: return static_cast<LRESULT>(item.lines.size());
    default: return 0;
  }
}

}  // namespace

DialogPresenter::~DialogPresenter() = default;

DialogPresenter* setDialogPresenter(DialogPresenter* presenter) {
  // The old presenter is returned so the caller can put it back; passing null returns this thread
  // to the headless presenter.
  return std::exchange(threadDialogs().presenter, presenter);
}

DialogBaseUnits dialogBaseUnits(const char* fontName, int pointSize) {
  // Any failure gives zero base units, which runModalDialog rejects.
  const GdiFont font(fontName, pointSize);
  const HDC dc = CreateCompatibleDC(0);
  if (!font.get() || !dc) {
    if (dc) DeleteDC(dc);
    return DialogBaseUnits{};
  }
  // The font is selected only for measuring, and the old object is restored before the DC is
  // deleted.
  const HGDIOBJ previous = SelectObject(dc, font.get());
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent{};
  TEXTMETRICA metrics{};
  // If measuring fails, the extent stays zero and so does base.x.
  GetTextExtentPoint32A(dc, LETTERS, 52, &extent);
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, previous);
  DeleteDC(dc);
  // The horizontal unit is the average width of the 52 letters, rounded: an extent of 312 gives
  // 312 / 26 = 12, then 13 / 2 = 6.
  return DialogBaseUnits{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

RECT dialogUnitsToPixels(const DialogBox& box, DialogBaseUnits base) {
  // A horizontal unit is a quarter of base.x and a vertical unit an eighth of base.y; with base
  // {6, 13}, x = 10 and cx = 50 give left 15 and right 90.
  const auto x = [&](int units) { return units * base.x / 4; };
  const auto y = [&](int units) { return units * base.y / 8; };
  // Right and bottom come from the end positions, not by adding a rounded width, so rounding does
  // not pile up from one edge to the other.
  return RECT{x(box.x), y(box.y), x(box.x + box.cx), y(box.y + box.cy)};
}

INT_PTR runModalDialog(const DialogTemplate& dialogTemplate, HWND, MessageHandler& handler) {
  auto dialog = std::make_shared<DialogWindow>();
  dialog->title = dialogTemplate.title ? dialogTemplate.title : "";
  dialog->style = dialogTemplate.style;
  dialog->fontName = dialogTemplate.fontName ? dialogTemplate.fontName : "";
  dialog->pointSize = dialogTemplate.pointSize;
  dialog->fontFile = fontFileFor(dialogFont(dialogTemplate.fontName, dialogTemplate.pointSize));
  dialog->base = dialogBaseUnits(dialogTemplate.fontName, dialogTemplate.pointSize);
  // Zero units mean the font could not be made or measured; the call fails with -1 before any
  // window is registered.
  if (dialog->base.x <= 0 || dialog->base.y <= 0) return -1;
  dialog->pixels = dialogUnitsToPixels(dialogTemplate.units, dialog->base);
  // The module holding the template holds its pictures (none for a template made at run time).
  HMODULE module = 0;
  // GetModuleHandleExA without the unchanged-refcount flag adds a reference to the module; if the
  // template lies in no module, module stays 0 and no pictures load.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<const char*>(&dialogTemplate), &module);
  const UniqueModule resources(module);
  for (const DialogItemTemplate& t : dialogTemplate.items) {
    auto item = makeItem(t, dialog->base, resources.get());
    item->handle = registerWindow(item);
    // On failure the dialog object is dropped, and its destructor destroys the items registered so
    // far.
    if (!item->handle) return -1;
    dialog->items.push_back(std::move(item));
  }
  attachBuddies(*dialog);
  const HWND handle = registerWindow(dialog);
  if (!handle) return -1;
  // The handler is attached before WM_INITDIALOG so it receives that message.
  setMessageHandler(handle, &handler);
  SendMessageA(handle, WM_INITDIALOG, 0, 0);
  // A handler that calls EndDialog during WM_INITDIALOG skips the presenter altogether.
  if (!dialog->ended) threadDialogs().current().runModal(handle);
  // The handler belongs to the caller, so it is detached before the window goes away and the call
  // returns.
  setMessageHandler(handle, nullptr);
  DestroyWindow(handle);
  // The shared pointer keeps the record alive after DestroyWindow, so the result can still be
  // read.
  return dialog->result;
}

// A copy, not a view; an unknown handle gives a default state.
DialogState dialogState(HWND handle) {
  DialogState state;
  auto dialog = dialogOf(handle);
  if (!dialog) return state;
  state.title = dialog->title;
  state.style = dialog->style;
  state.pixels = dialog->pixels;
  state.fontName = dialog->fontName;
  state.pointSize = dialog->pointSize;
  state.fontFile = dialog->fontFile;
  state.base = dialog->base;
  for (const auto& item : dialog->items) state.items.push_back(item->state);
  return state;
}

bool isDialogEnded(HWND handle) {
  auto dialog = dialogOf(handle);
  // An unknown or destroyed handle counts as ended, so a presenter waiting on it stops.
  return !dialog || dialog->ended;
}

void scriptHeadlessDialog(std::function<void(HWND dialog)> steps) {
  // Scripts run first in, first out, one per modal dialog on this thread.
  threadDialogs().headless.scripts.push_back(std::move(steps));
}

// Only message boxes answered by this thread's headless presenter are recorded here.
std::vector<ShownMessageBox>& headlessMessageBoxes() { return threadDialogs().headless.shown; }

void typeIntoItem(HWND dialog, int id, const std::string& text) {
  ItemWindow* item = itemOf(dialog, id);
  // Disabled or unknown items ignore typing; the text is replaced whole and EN_CHANGE follows.
  if (!item || !item->state.enabled) return;
  item->state.text = text;
  notify(dialog, *item, EN_CHANGE);
}

void clickItem(HWND dialog, int id) {
  ItemWindow* item = itemOf(dialog, id);
  if (!item || !item->state.enabled) return;
  // Only a check box toggles; any other kind just sends BN_CLICKED.
  if (item->state.kind == DialogItemKind::CheckBox) item->state.checked = !item->state.checked;
  notify(dialog, *item, BN_CLICKED);
}

void selectItemLine(HWND dialog, int id, int line) {
  ItemWindow* item = itemOf(dialog, id);
  // A line outside the list, or a disabled item, changes nothing and sends no notification.
  if (!item || !item->state.enabled || line < 0 || static_cast<size_t>(line) >= item->state.lines.size()) return;
  item->state.selection = line;
  notify(dialog, *item, LBN_SELCHANGE);
}

// Esc is the Cancel command, whether or not the dialog has such a button.
void pressEscape(HWND dialog) {
  // lParam is 0, since no control sends this command.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

// Only marks the dialog; the presenter sees the change through isDialogEnded. A later call
// replaces the result.
BOOL WINAPI EndDialog(HWND handle, INT_PTR result) {
  auto dialog = dialogOf(handle);
  if (!dialog) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dialog->ended = true;
  dialog->result = result;
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  const ItemWindow* item = itemOf(dialog, id);
  return item ? item->handle : 0;
}

BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
  auto item = std::dynamic_pointer_cast<ItemWindow>(findWindow(handle));
  if (!item) return FALSE;
  const bool wasDisabled = !item->state.enabled;
  item->state.enabled = enable != FALSE;
  // Answers TRUE when the item was disabled before; handles that are not dialog items give FALSE
  // and are not changed.
  return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND handle) {
  auto item = std::dynamic_pointer_cast<ItemWindow>(findWindow(handle));
  if (item) return item->state.enabled ? TRUE : FALSE;
  // Windows other than dialog items are reported enabled whenever they exist.
  return findWindow(handle) ? TRUE : FALSE;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, const char* text) {
  ItemWindow* item = itemOf(dialog, id);
  if (!item) return FALSE;
  // A null text empties the item.
  item->state.text = text ? text : "";
  return TRUE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, char* text, int size) {
  const ItemWindow* item = itemOf(dialog, id);
  if (!item || !text || size <= 0) return 0;
  // At most size - 1 characters are copied and a terminator is always written: "Hello" with size 4
  // gives "Hel" and returns 3.
  const size_t count = std::min(item->state.text.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, item->state.text.data(), count);
  text[count] = '\0';
  return static_cast<UINT>(count);
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // With isSigned, the bits are read as int32, so 0xFFFFFFFF is written as "-1".
  const std::string text = isSigned ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}

// Blanks around the number are allowed, as Windows allows them.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  const ItemWindow* item = itemOf(dialog, id);
  if (!item) return 0;
  // Only spaces are trimmed, not tabs.
  std::string_view text = item->state.text;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int64_t value = 0;
  // Parsing into 64 bits lets out-of-range values be seen; a leading '-' is accepted, a '+' is
  // not.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return 0;
  // "  42 " gives 42; "-1" fits only when signed, where it returns 0xFFFFFFFF; "4294967296" never
  // fits.
  const bool fits = isSigned ? value >= INT32_MIN && value <= INT32_MAX : value >= 0 && value <= UINT32_MAX;
  if (!fits) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  ItemWindow* item = itemOf(dialog, id);
  if (!item) return FALSE;
  // Any value other than BST_CHECKED, BST_INDETERMINATE included, leaves the box unchecked.
  item->state.checked = check == BST_CHECKED;
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  const ItemWindow* item = itemOf(dialog, id);
  // An unknown item reads as unchecked.
  return item && item->state.checked ? BST_CHECKED : BST_UNCHECKED;
}

LRESULT WINAPI SendDlgItemMessageA(HWND handle, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  auto dialog = dialogOf(handle);
  ItemWindow* item = itemOf(handle, id);
  if (!dialog || !item) return 0;
  DialogItemState& state = item->state;
  switch (message) {
    case UDM_SETRANGE:
      // The high word is the minimum and the low word the maximum, each sign-extended from 16
      // bits; MAKELPARAM(10, 0) gives 0 to 10. The position is not clamped again.
      state.minimum = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      state.maximum = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
      return 0;
    // Packs the range back the same way, maximum in the low word.
    case UDM_GETRANGE: return MAKELPARAM(state.maximum, state.minimum);
    case UDM_SETPOS: {
      const int previous = state.position;
      setUpDownPosition(*dialog, state, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
      // The previous position is returned; the new one is clamped to the range.
      return previous;
    }
    case UDM_GETPOS: return state.position;
    // Any other message goes to the line handling, whatever kind the item is.
    default: return lineMessage(state, message, wParam, lParam);
  }
}

int WINAPI MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  // Null strings reach the presenter as empty strings.
  return threadDialogs().current().messageBox(owner, text ? text : "", caption ? caption : "", type);
}

}  // extern "C"
