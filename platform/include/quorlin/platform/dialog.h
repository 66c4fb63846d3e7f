// Dialogs from templates: a template is data (style, size, font, title and
// each control's id, kind, text, style and position in dialog units), laid
// out in pixels through the dialog font's metrics as dialog units are
// defined: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height. A modal run sends
// WM_INITDIALOG and the controls' WM_COMMAND notifications to a handler and
// returns what EndDialog was given. Who shows the dialog is a presenter of
// the thread: the headless one runs the steps a caller scripted (typing,
// ticking, selecting, clicking, Esc) and ends an unfinished dialog as Esc.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "quorlin/platform/menu.h"
#include "quorlin/platform/user.h"

using INT_PTR = intptr_t;

constexpr UINT WM_INITDIALOG = 0x0110;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Notification codes in the high word of WM_COMMAND's WPARAM.
constexpr WORD BN_CLICKED = 0;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD EN_CHANGE = 0x0300;

// Item messages of SendDlgItemMessageA.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT UDM_SETRANGE = 0x0465;  // LPARAM: MAKELPARAM(maximum, minimum)
constexpr UINT UDM_SETPOS = 0x0467;    // LPARAM: the position in the low word
constexpr UINT UDM_GETPOS = 0x0468;
constexpr UINT UDM_GETRANGE = 0x0466;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT CB_ERR = -1;

constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;

// Styles of the templates.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD DS_MODALFRAME = 0x0080u;
constexpr DWORD ES_AUTOHSCROLL = 0x0080u;
constexpr DWORD SS_SUNKEN = 0x1000u;
constexpr DWORD LBS_NOTIFY = 0x0001u;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003u;
constexpr DWORD UDS_SETBUDDYINT = 0x0002u;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004u;
constexpr DWORD UDS_AUTOBUDDY = 0x0010u;
constexpr DWORD UDS_ARROWKEYS = 0x0020u;

namespace quorlin::platform {

enum class DialogItemKind {
  PushButton,
  DefaultPushButton,
  GroupBox,
  Label,
  SunkenText,
  Edit,
  UpDown,
  CheckBox,
  ListBox,
  ComboBox,
  Picture,
};

// Left, top, width, height.
struct DialogBox {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct DialogItemTemplate {
  int id;  // -1: no id
  DialogItemKind kind;
  const char* text;
  DWORD style;
  DialogBox units;
};

struct DialogTemplate {
  DWORD style;
  DialogBox units;
  const char* title;
  const char* fontName;
  int pointSize;
  std::span<const DialogItemTemplate> items;
};

// Pixels per 4 horizontal and 8 vertical dialog units.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The base units of a font (resolved through fontconfig), measured as
// dialog units are defined; 0 when the font cannot be made.
QUORLIN_EXPORT DialogBaseUnits dialogBaseUnits(const char* fontName, int pointSize);
QUORLIN_EXPORT RECT dialogUnitsToPixels(const DialogBox& box, DialogBaseUnits base);

// One control of a live dialog, as it stands.
struct DialogItemState {
  int id = -1;
  DialogItemKind kind = DialogItemKind::Label;
  std::string text;
  DWORD style = 0;
  RECT pixels{};
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> lines;  // list and combo box strings
  int selection = -1;
  int minimum = 0;  // up-down control
  int maximum = 0;
  int position = 0;
  int buddy = -1;  // the up-down control's buddy id
  HANDLE image = 0;  // a picture's bitmap, the dialog's own
};

struct DialogState {
  std::string title;
  DWORD style = 0;
  RECT pixels{};
  std::string fontName;  // the dialog font, as the template names it
  int pointSize = 0;
  std::string fontFile;  // the face that stands for it, whose metrics made the base units
  DialogBaseUnits base;
  std::vector<DialogItemState> items;
};

// Who runs a modal dialog: the headless presenter by default; a backend
// installs its own for the thread.
class QUORLIN_EXPORT DialogPresenter {
 public:
  virtual ~DialogPresenter();
  // Runs the dialog until EndDialog was called for it.
  virtual void runModal(HWND dialog) = 0;
  virtual int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
};

// The thread's presenter; null puts the headless one back. Returns the previous.
QUORLIN_EXPORT DialogPresenter* setDialogPresenter(DialogPresenter* presenter);

// Runs `dialogTemplate` modally over `owner` (may be 0), delivering its
// messages to `handler`; a picture's text is the id of a bitmap of the
// module holding the template; the EndDialog result, or -1 when the dialog could
// not be made.
QUORLIN_EXPORT INT_PTR runModalDialog(const DialogTemplate& dialogTemplate, HWND owner, MessageHandler& handler);
// The controls and frame of a live dialog; empty for a stale handle.
QUORLIN_EXPORT DialogState dialogState(HWND dialog);
// Whether EndDialog was called for the dialog.
QUORLIN_EXPORT bool isDialogEnded(HWND dialog);

// ---- the headless presenter: what tests and command-line hosts script ----
// Steps run in order, each for one modal dialog of this thread.
QUORLIN_EXPORT void scriptHeadlessDialog(std::function<void(HWND dialog)> steps);
// Message boxes the headless presenter was asked to show on this thread.
struct ShownMessageBox {
  std::string text;
  std::string caption;
};
QUORLIN_EXPORT std::vector<ShownMessageBox>& headlessMessageBoxes();

// What a user does: each acts only on an enabled control and sends the
// notification a real control sends.
QUORLIN_EXPORT void typeIntoItem(HWND dialog, int id, const std::string& text);
QUORLIN_EXPORT void clickItem(HWND dialog, int id);
QUORLIN_EXPORT void selectItemLine(HWND dialog, int id, int line);
QUORLIN_EXPORT void pressEscape(HWND dialog);

}  // namespace quorlin::platform

extern "C" {

QUORLIN_EXPORT BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
QUORLIN_EXPORT HWND WINAPI GetDlgItem(HWND dialog, int id);
QUORLIN_EXPORT BOOL WINAPI EnableWindow(HWND window, BOOL enable);
QUORLIN_EXPORT BOOL WINAPI IsWindowEnabled(HWND window);
QUORLIN_EXPORT BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, const char* text);
// Copies at most size - 1 characters and a NUL; the count copied.
QUORLIN_EXPORT UINT WINAPI GetDlgItemTextA(HWND dialog, int id, char* text, int size);
QUORLIN_EXPORT BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The item's text as a decimal; `translated` is FALSE (and 0 returned) when
// it is not a whole number in range.
QUORLIN_EXPORT UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
QUORLIN_EXPORT BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
QUORLIN_EXPORT UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
QUORLIN_EXPORT LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
QUORLIN_EXPORT int WINAPI MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

}  // extern "C"
