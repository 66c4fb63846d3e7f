// CQuorlinCtrl: the viewer control. Its properties are plain members that
// the dispatch map exposes; a set stores the value and then runs the
// property's notify operation, every time. The view and document state
// below is shared by the control's operations (loading, paint, zoom, mouse).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine_binding.h"
#include "quorlin/control/type_library.h"
#include "quorlin/control/view_geometry.h"
#include "quorlin/engine/records.h"
#include "quorlin/control/viewer.h"
#include "quorlin/platform/framework.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::control {

// Paths go in 260-byte buffers: 259 characters and a NUL.
constexpr size_t MAX_PATH_CHARS = 259;
// A registry value longer than this is not read at all.
constexpr DWORD MAX_SETTINGS_VALUE_BYTES = 1u << 16;
constexpr const char* SETTINGS_KEY = "Software\\Corvalen\\Quorlin";
constexpr DWORD CONTROL_VERSION = 0x00010000;  // 1.0: major in the high word
// Activate when visible, set the client site first, inside-out, cannot link
// inside, recompose on resize.
constexpr DWORD QUORLIN_MISC_STATUS = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST |
                                      OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                      OLEMISC_RECOMPOSEONRESIZE;
static_assert(QUORLIN_MISC_STATUS == 131473);

// Command ids of the context menu's items.
constexpr UINT CMD_ZOOM_ALL = 101;
constexpr UINT CMD_ZOOM_WINDOW = 102;
constexpr UINT CMD_ZOOM_WIDTH = 103;
constexpr UINT CMD_PAN = 104;
constexpr UINT CMD_ZOOM_UP = 105;
constexpr UINT CMD_ZOOM_DOWN = 106;
constexpr UINT CMD_NEXT_PAGE = 107;
constexpr UINT CMD_PREVIOUS_PAGE = 108;
constexpr UINT CMD_PRINT = 109;
constexpr UINT CMD_ABOUT = 110;
constexpr UINT CMD_FILTERS = 111;

inline void closeRegistryKey(HKEY key) { RegCloseKey(key); }
using UniqueRegistryKey = UniqueHandle<closeRegistryKey>;

struct PagePoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct PageRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The part of the page a print takes and how it lands on the printable area.
struct PrintArea {
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  double scale = 0.0;
  int32_t coveredWidth = 0;  // printer pixels the visible part covers
  int32_t coveredHeight = 0;
};

// The quick-view file of `document`: its name with the extension (a last
// dot after the last '/') replaced by ".XQV", or ".XQV" added when it has
// none. Empty for no document, or when the name would not fit a path
// buffer or would be the document itself.
std::string QuickViewName(const std::string& document);

class CQuorlinCtrl : public framework::COleControl, public IQuorlinViewer {
 public:
  explicit CQuorlinCtrl(ControlBindings bindings);

  // IUnknown, shared by the framework's interfaces and IQuorlinViewer
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return COleControl::AddRef(); }
  ULONG Release() override { return COleControl::Release(); }
  // IQuorlinViewer
  HRESULT GetViewState(ViewerViewState* state) override;
  HRESULT SetViewState(const ViewerViewState* state) override;
  HRESULT RenderLens(int32_t x, int32_t y, int32_t size, double factor, HBITMAP* bitmap) override;

  // ---- notify operations other operations call after setting a member ----
  void OnActionChanged();
  void OnPageNumberChanged();

  // ---- document loading ----
  int32_t StartEngineAndFilters();
  // 1 when FileName is loaded, else 0. `viewStatus`, when given, gets -3 when
  // the engine refuses the file, the engine's code when loading fails and 0
  // once loaded; the other stops leave it as it was.
  int32_t OpenDocumentFile(int32_t* viewStatus = nullptr);
  int32_t FindFilterForExtension(const std::string& extension) const;
  bool IsDocumentLoaded() const;
  bool IsPagedDocument() const;
  int32_t GetNumPages() const;
  void AbortOperation();

  // ---- display ----
  // When a document is loaded: the next paint renders again.
  void RequestRefresh();
  void FireViewComplete();
  // Draws the current view into a new picture of the client area's size.
  void RenderView(HDC dc);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // rPrint: the visible part on the chosen or the default printer.
  void PrintView();
  // rMakeQV: the quick-view file of the current page.
  void WriteQuickView();

  // ---- what the control tells hosts ----
  DWORD GetMiscStatus() const override;
  // The one page, CQuorlinPropPage.
  std::vector<CLSID> GetPropPageIDs() const override;
  // String 1 of the control's module.
  std::string GetUserTypeName() const override;
  // QUORLINLib 1.0 as registered.
  HRESULT GetTypeLib(LCID locale, ITypeLib** library) override;

  // ---- context menu and dialogs ----
  // The Filters dialog, modal over the control's window.
  void FilterList();
  // The About box, modal with no owner.
  void AboutBox();

  // ---- zoom, scrolling and pan ----
  void SetZoom(int code, const RECT& bounds);
  // The zoom window (over the drag) or, while rZoomArea is pending, the zoom
  // area (over x1, y1, x2, y2).
  void ZoomToRectangle(const RECT& bounds);
  void PanByDrag();
  void UpdateScrollBars();
  void OnHScroll(int code, int32_t thumb);
  void OnVScroll(int code, int32_t thumb);

  // ---- properties ----
  int16_t m_action = rNone;
  int16_t m_ditherAllPictures = 0;
  std::string m_fileName;
  BOOL m_fillPolygons = TRUE;
  std::string m_filterPath;
  BOOL m_internetEnable = FALSE;
  BOOL m_keepVectorColors = FALSE;
  BOOL m_monochrome = FALSE;
  BOOL m_noWarningBoxes = FALSE;
  int32_t m_pageNumber = 0;
  int16_t m_rasterScale = RASTER_SCALE_NORMAL;
  BOOL m_showScrollBars = TRUE;
  BOOL m_usePrinterDialogBox = FALSE;
  int16_t m_viewFlag = 0;
  double m_viewRotation = 0.0;
  double m_zoomLeft = 0.0;
  double m_zoomTop = 0.0;
  int32_t m_x1 = 0;
  int32_t m_x2 = 0;
  int32_t m_y1 = 0;
  int32_t m_y2 = 0;
  BOOL m_filterSetupEnable = TRUE;
  BOOL m_enableContextMenu = TRUE;
  int16_t m_quickViewType = QV_TYPE_WHOLE;
  int32_t m_qvWidth = 120;
  int32_t m_qvHeight = 160;
  BOOL m_qvMono = FALSE;

  // ---- view and document state ----
  DocumentRecord m_doc{};
  FilterDescriptor* m_filters = nullptr;  // the engine's, valid until EngineStop
  int32_t m_filterCount = 0;
  BOOL m_engineStarted = FALSE;
  BOOL m_internetEnabled = FALSE;
  int32_t m_pendingAction = 0;
  int32_t m_viewStatus = 0;
  BOOL m_busy = FALSE;
  BOOL m_abortRequested = FALSE;
  double m_zoom = 1.0;
  double m_originX = 0.0;
  double m_originY = 0.0;
  uint32_t m_pageWidth = 0;
  uint32_t m_pageHeight = 0;
  PageRect m_initialView;
  PagePoint m_dragStart;
  PagePoint m_dragEnd;
  int32_t m_lastScrollX = -1;
  int32_t m_lastScrollY = -1;
  HPALETTE m_palette = 0;  // the engine's
  framework::CPictureHolder m_picture;
  HDC m_renderDC = 0;
  UniqueRegistryKey m_settingsKey;

 protected:
  ~CQuorlinCtrl() override;
  void DoPropExchange(framework::CPropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  void OnInitMenuPopup(HMENU menu) override;

  EngineApi& GetEngine() { return *m_bindings.engine; }
  HookApi& GetHook() { return *m_bindings.hook; }

 private:
  void AddProperties();
  void AddMethods();
  std::string DefaultFilterFolder();
  void Refresh();
  void OnFilterPathChanged();
  void OnInternetEnableChanged();
  void OnViewRotationChanged();
  void CloseCurrentDocument();
  int32_t OnEngineProgress(int32_t percent);

  // paint
  void CarryOutPendingAction(HDC dc, const RECT& bounds);
  void RunViewSequence(HDC dc, const RECT& bounds);
  int FirstZoomCode(const RECT& bounds);
  void PaintPicture(HDC dc, const RECT& bounds) const;
  void FillWithBackColor(HDC dc, const RECT& area) const;
  void ReadCurrentPageSize();
  RenderParams ScreenRenderParams(HDC dc, DWORD destination, const RECT& client) const;

  // printing
  PrintArea PrintAreaFor(const RECT& client, int32_t printableWidth, int32_t printableHeight) const;
  RenderParams PrintRenderParams(HDC dc, DWORD destination, const PrintArea& area) const;
  void PrintVisiblePart(HDC dc, int32_t printableWidth, int32_t printableHeight);
  RECT ClientRect() const;
  ViewState CurrentView() const;
  void KeepView(const ViewState& view);
  bool IsDrawing() const;

  // scrolling and mouse
  void Scroll(int bar, int code, int32_t thumb);
  void OnLeftButtonDown(PagePoint at);
  void OnMouseMove(WPARAM keys, PagePoint at);
  void OnLeftButtonUp();
  void FireClick(DISPID event, WPARAM keys, PagePoint at);
  void DrawRubberBand(PagePoint from, PagePoint to);
  // context menu
  void ShowContextMenu(PagePoint at);
  bool IsMenuRowPresent(int row) const;
  void OnCommand(UINT command);
  static int32_t WINAPIV ProgressCallback(int32_t context, int32_t, int32_t percent);

  // keys, wheel, resizing and the cursor, beyond the mouse modes
  void OnViewerInput(UINT message, WPARAM wParam, LPARAM lParam);
  void OnKeyDown(WPARAM key);
  void OnWheel(bool horizontalWheel, WPARAM wParam, PagePoint at);
  void OnSize();
  void ScrollTo(int bar, int64_t position);
  void ZoomAround(PagePoint at, int code);
  void ShowModeCursor() const;

  ControlBindings m_bindings;
  // Whether EngineStart was called, so that destruction stops the engine
  // even after a FilterPath reset cleared m_engineStarted.
  bool m_engineRunning = false;
  UniquePointerHandle m_progressProcHandle;
  UniquePointerHandle m_selfHandle;
  // Wheel turns below a notch, kept until they add up to one.
  int m_wheelRemainder[2] = {0, 0};
};

}  // namespace quorlin::control
