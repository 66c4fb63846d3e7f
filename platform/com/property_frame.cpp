// The property frame: a modal dialog holding the page's controls above OK,
// Cancel and Apply.
#include <vector>

#include "quorlin/platform/activation.h"
#include "quorlin/platform/dialog.h"
#include "quorlin/platform/ole.h"

namespace quorlin::platform {
namespace {

constexpr int ID_APPLY_NOW = 0x3021;
// The buttons' row below the page, in dialog units.
constexpr int BUTTON_WIDTH = 50;
constexpr int BUTTON_HEIGHT = 14;
constexpr int BUTTON_GAP = 6;
constexpr int FRAME_MARGIN = 7;

class PropertyFrame final : public MessageHandler {
 public:
  PropertyFrame(IPropertyPage& page, const DialogTemplate& pageTemplate, const char* caption)
      : page_(page), title_(std::string(caption ? caption : "") + " Properties") {
    items_.assign(pageTemplate.items.begin(), pageTemplate.items.end());
    const int top = pageTemplate.units.cy + FRAME_MARGIN;
    int left = pageTemplate.units.cx - 3 * BUTTON_WIDTH - 2 * BUTTON_GAP;
    for (const auto& [id, text] : {std::pair{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}}) {
      const DialogItemKind kind = id == IDOK ? DialogItemKind::DefaultPushButton : DialogItemKind::PushButton;
      items_.push_back({id, kind, text, WS_TABSTOP, {left, top, BUTTON_WIDTH, BUTTON_HEIGHT}});
      left += BUTTON_WIDTH + BUTTON_GAP;
    }
    template_ = DialogTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               {0, 0, pageTemplate.units.cx, top + BUTTON_HEIGHT + FRAME_MARGIN},
                               title_.c_str(),
                               pageTemplate.fontName,
                               pageTemplate.pointSize,
                               items_};
  }
  INT_PTR run(HWND owner) { return runModalDialog(template_, owner, *this); }

  LRESULT windowProc(HWND frame, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_INITDIALOG) {
      page_.Activate(frame);
      return TRUE;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
      case IDOK:
        applyIfEdited();
        EndDialog(frame, IDOK);
        break;
      case IDCANCEL: EndDialog(frame, IDCANCEL); break;
      case ID_APPLY_NOW: applyIfEdited(); break;
      default: page_.OnPageCommand(wParam); break;
    }
    return 0;
  }

 private:
  void applyIfEdited() {
    if (page_.IsPageDirty() == S_OK) page_.Apply();
  }

  IPropertyPage& page_;
  std::string title_;
  std::vector<DialogItemTemplate> items_;
  DialogTemplate template_{};
};

}  // namespace

HRESULT runPropertyFrame(HWND owner, const char* caption, IPropertyPage* page) {
  if (!page) return E_POINTER;
  const DialogTemplate* pageTemplate = page->GetPageTemplate();
  if (!pageTemplate) return E_FAIL;
  PropertyFrame frame(*page, *pageTemplate, caption);
  return frame.run(owner) == -1 ? E_FAIL : S_OK;
}

}  // namespace quorlin::platform

extern "C" {

HRESULT WINAPI OleCreatePropertyFrame(HWND owner, UINT, UINT, const char* caption, ULONG objectCount,
                                      IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID) {
  if ((objectCount && !objects) || (pageCount && !pages)) return E_INVALIDARG;
  for (ULONG i = 0; i < objectCount; ++i)
    if (!objects[i]) return E_INVALIDARG;
  if (pageCount == 0) return S_OK;
  IPropertyPage* page = nullptr;
  HRESULT status = CoCreateInstance(pages[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                    reinterpret_cast<void**>(&page));
  if (FAILED(status)) return status;
  status = page->SetObjects(objectCount, objects);
  if (SUCCEEDED(status)) status = quorlin::platform::runPropertyFrame(owner, caption, page);
  page->SetObjects(0, nullptr);
  page->Release();
  return status;
}

}  // extern "C"
