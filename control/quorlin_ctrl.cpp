// CQuorlinCtrl: construction, destruction, the dispatch map and the notify
// operations of its properties.
#include "quorlin_ctrl.h"

#include <optional>
#include <vector>

#include "quorlin/platform/module_folder.h"

namespace quorlin::control {
namespace {

using com::Variant;
using framework::propertyNotify;

// A settings value of any type, as text: its bytes up to the first NUL, at
// most 259 of them. Nothing when the value is missing or implausibly large.
std::optional<std::string> readSettingsText(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer, only to learn the value's size, so a value over the 64 KiB
  // cap is refused before anything is allocated.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size > MAX_SETTINGS_VALUE_BYTES)
    return std::nullopt;
  std::vector<BYTE> data(size);
  // An empty value skips the second read and yields an empty string; a value that grew past `size`
  // since the first query fails here.
  if (size && RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  size_t length = 0;
  while (length < data.size() && length < size && data[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(data.data()), std::min(length, MAX_PATH_CHARS));
}

}  // namespace

// The filter folder is resolved before anything else, which also opens the settings key; the
// static progress callback and this object are then registered as pointer handles, kept as members
// until destruction, before the dispatch map is built.
CQuorlinCtrl::CQuorlinCtrl(ControlBindings bindings)
    : COleControl(quorlinClass()), m_bindings(std::move(bindings)) {
  m_filterPath = DefaultFilterFolder();
  m_progressProcHandle = UniquePointerHandle(
      QuorlinRegisterPointer(reinterpret_cast<void*>(&CQuorlinCtrl::ProgressCallback)));
  m_selfHandle = UniquePointerHandle(QuorlinRegisterPointer(this));
  AddProperties();
  AddMethods();
}

// The document is closed first, the settings key next, and the engine is stopped last.
CQuorlinCtrl::~CQuorlinCtrl() {
  CloseCurrentDocument();
  m_settingsKey.reset();
  if (m_engineRunning) GetEngine().EngineStop();
}

// The control module's folder, replaced by the settings value "FilterPath"
// when there is one. (Re)opens the settings key, which stays open.
std::string CQuorlinCtrl::DefaultFilterFolder() {
  // An unknown module folder gives an empty string; any folder is cut to the 259-character path
  // limit.
  std::string folder = platform::moduleFolderOf(m_bindings.moduleAddress).value_or(std::string());
  if (folder.size() > MAX_PATH_CHARS) folder.resize(MAX_PATH_CHARS);
  // OnFilterPathChanged calls this again on each reset, so the key held from an earlier call is
  // released before the create.
  m_settingsKey.reset();
  HKEY key = 0;
  // Creates the key under HKEY_CURRENT_USER when it is absent; if that fails, the module folder
  // stands and m_settingsKey stays empty.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
    m_settingsKey = UniqueRegistryKey(key);
  if (m_settingsKey) {
    // A configured value replaces the folder even when it is empty.
    if (auto configured = readSettingsText(m_settingsKey.get(), "FilterPath")) folder = *configured;
  }
  return folder;
}

void CQuorlinCtrl::AddProperties() {
  // Most notify operations only mark the control modified; refresh also queues a new paint when a
  // document is loaded.
  auto modified = [this] { SetModifiedFlag(); };
  auto refresh = [this] { Refresh(); };
  AddDispatchEntry(propertyNotify(DISPID_ACTION, m_action, [this] { OnActionChanged(); }));
  AddDispatchEntry(propertyNotify(DISPID_DITHER_ALL_PICTURES, m_ditherAllPictures, modified));
  AddDispatchEntry(propertyNotify(DISPID_FILE_NAME, m_fileName, modified));
  AddDispatchEntry(propertyNotify(DISPID_FILL_POLYGONS, m_fillPolygons, refresh));
  AddDispatchEntry(propertyNotify(DISPID_FILTER_PATH, m_filterPath, [this] { OnFilterPathChanged(); }));
  AddDispatchEntry(propertyNotify(DISPID_INTERNET_ENABLE, m_internetEnable,
                                  [this] { OnInternetEnableChanged(); }));
  AddDispatchEntry(propertyNotify(DISPID_KEEP_VECTOR_COLORS, m_keepVectorColors, refresh));
  AddDispatchEntry(propertyNotify(DISPID_MONOCHROME, m_monochrome, refresh));
  AddDispatchEntry(propertyNotify(DISPID_NO_WARNING_BOXES, m_noWarningBoxes, modified));
  AddDispatchEntry(propertyNotify(DISPID_PAGE_NUMBER, m_pageNumber, [this] { OnPageNumberChanged(); }));
  AddDispatchEntry(propertyNotify(DISPID_RASTER_SCALE, m_rasterScale, refresh));
  AddDispatchEntry(propertyNotify(DISPID_SHOW_SCROLL_BARS, m_showScrollBars, modified));
  AddDispatchEntry(propertyNotify(DISPID_USE_PRINTER_DIALOG_BOX, m_usePrinterDialogBox, modified));
  AddDispatchEntry(propertyNotify(DISPID_VIEW_FLAG, m_viewFlag, refresh));
  AddDispatchEntry(propertyNotify(DISPID_VIEW_ROTATION, m_viewRotation, [this] { OnViewRotationChanged(); }));
  // ZoomLeft and ZoomTop move the view's origin before the refresh, e.g. ZoomLeft 100 puts page x
  // 100 at the window's left edge.
  AddDispatchEntry(propertyNotify(DISPID_ZOOM_LEFT, m_zoomLeft, [this] {
    m_originX = m_zoomLeft;
    Refresh();
  }));
  AddDispatchEntry(propertyNotify(DISPID_ZOOM_TOP, m_zoomTop, [this] {
    m_originY = m_zoomTop;
    Refresh();
  }));
  AddDispatchEntry(propertyNotify(DISPID_X1, m_x1, modified));
  AddDispatchEntry(propertyNotify(DISPID_X2, m_x2, modified));
  AddDispatchEntry(propertyNotify(DISPID_Y1, m_y1, modified));
  AddDispatchEntry(propertyNotify(DISPID_Y2, m_y2, modified));
  AddDispatchEntry(propertyNotify(DISPID_FILTER_SETUP_ENABLE, m_filterSetupEnable, modified));
  AddDispatchEntry(propertyNotify(DISPID_ENABLE_CONTEXT_MENU, m_enableContextMenu, modified));
  AddDispatchEntry(propertyNotify(DISPID_QUICK_VIEW_TYPE, m_quickViewType, modified));
  AddDispatchEntry(propertyNotify(DISPID_QV_WIDTH, m_qvWidth, modified));
  AddDispatchEntry(propertyNotify(DISPID_QV_HEIGHT, m_qvHeight, modified));
  AddDispatchEntry(propertyNotify(DISPID_QV_MONO, m_qvMono, modified));
  // Bmp: a set is accepted and changes nothing. hDC: no put, so a set fails.
  AddDispatchEntry({DISPID_BMP, [this] { return Variant::dispatch(m_picture.GetPictureDispatch().get()); },
                    [](const VARIANT&) {}, nullptr});
  AddDispatchEntry({DISPID_HDC, [this] { return framework::variantOf(m_renderDC); }, nullptr, nullptr});
}

void CQuorlinCtrl::AddMethods() {
  using Arguments = std::span<const Variant>;
  // Methods have only an invoke operation and ignore their arguments; all but GetNumPages return
  // an empty variant.
  AddDispatchEntry({DISPID_GET_NUM_PAGES, nullptr, nullptr,
                    [this](Arguments) { return Variant(GetNumPages()); }});
  AddDispatchEntry({DISPID_FILTER_LIST, nullptr, nullptr, [this](Arguments) {
                      FilterList();
                      return Variant();
                    }});
  AddDispatchEntry({DISPID_ABORT_OPERATION, nullptr, nullptr, [this](Arguments) {
                      AbortOperation();
                      return Variant();
                    }});
  AddDispatchEntry({DISPID_ABOUTBOX, nullptr, nullptr, [this](Arguments) {
                      AboutBox();
                      return Variant();
                    }});
}

void CQuorlinCtrl::Refresh() {
  RequestRefresh();
  SetModifiedFlag();
}

// Empty or starting with a blank: the default folder again, and the engine
// starts again from it at the next view. Anything else waits for the next
// engine start.
void CQuorlinCtrl::OnFilterPathChanged() {
  // A leading blank counts as a reset, e.g. " C:\x" is thrown away for the module folder or the
  // FilterPath setting.
  if (m_filterPath.empty() || m_filterPath.front() == ' ') {
    m_filterPath = DefaultFilterFolder();
    m_engineStarted = FALSE;
  } else if (m_filterPath.size() > MAX_PATH_CHARS) {
    // Longer paths are cut to fit the 260-byte path buffers.
    m_filterPath.resize(MAX_PATH_CHARS);
  }
  SetModifiedFlag();
}

// Once enabled, internet access stays enabled for the control's life.
void CQuorlinCtrl::OnInternetEnableChanged() {
  if (m_internetEnable) {
    // m_internetEnabled makes EnableInternet reach the engine at most once, however often the
    // property is set to true.
    if (!m_internetEnabled) GetEngine().EnableInternet();
    m_internetEnabled = TRUE;
  }
  SetModifiedFlag();
}

void CQuorlinCtrl::OnViewRotationChanged() {
  // The engine rotates the current page and writes its rotated size into m_pageWidth and
  // m_pageHeight, ahead of the repaint.
  GetEngine().RotatePage(&m_doc, m_viewRotation, m_pageNumber, &m_pageWidth, &m_pageHeight);
  Refresh();
}

void CQuorlinCtrl::OnActionChanged() {
  switch (m_action) {
    case rNone:
    case rZoomWindow:  // mouse modes: the left button's release asks for the paint
    case rPan:
      break;
    // rBreak always raises the abort flag; when the control is idle, the pending action is cleared
    // and ViewComplete fires at once with the current status.
    case rBreak:
      m_abortRequested = TRUE;
      if (!m_busy) {
        m_pendingAction = 0;
        FireViewComplete();
      }
      break;
    default:
      // Any other code from rView to rMakeQV is queued and the invalidation forces the paint that
      // carries it out; codes outside that range only mark the control modified.
      if (m_action >= rView && m_action <= rMakeQV) {
        m_pendingAction = m_action;
        InvalidateControl(nullptr, true);
      }
      break;
  }
  SetModifiedFlag();
}

void CQuorlinCtrl::RequestRefresh() {
  // With no document loaded nothing is queued, so the callers still mark the control modified but
  // no paint is forced.
  if (!IsDocumentLoaded()) return;
  // Replaces any action still pending, e.g. a queued rZoomWindow becomes rRefresh.
  m_pendingAction = rRefresh;
  InvalidateControl(nullptr, true);
}

void CQuorlinCtrl::FireViewComplete() {
  // ViewComplete carries m_viewStatus narrowed to a short.
  FireEvent(EVENT_VIEW_COMPLETE, {Variant(static_cast<int16_t>(m_viewStatus))});
}

void CQuorlinCtrl::DoPropExchange(framework::CPropExchange& px) {
  using namespace framework;
  // The version and the base properties are exchanged before the control's own.
  ExchangeVersion(px, CONTROL_VERSION);
  COleControl::DoPropExchange(px);
  // Most defaults are the member's current value, so a property that is absent keeps what the
  // control already holds; only Action falls back to rNone.
  PX_String(px, "FilterPath", m_filterPath, m_filterPath);
  PX_String(px, "FileName", m_fileName, m_fileName);
  PX_Short(px, "Action", m_action, rNone);
  PX_Short(px, "RasterScale", m_rasterScale, m_rasterScale);
  PX_Short(px, "ViewFlag", m_viewFlag, m_viewFlag);
  PX_Bool(px, "InternetEnable", m_internetEnable, m_internetEnable);
  PX_Bool(px, "NoWarningBoxes", m_noWarningBoxes, m_noWarningBoxes);
  PX_Bool(px, "Monochrome", m_monochrome, m_monochrome);
  PX_Bool(px, "KeepVectorColors", m_keepVectorColors, m_keepVectorColors);
  PX_Bool(px, "FillPolygons", m_fillPolygons, m_fillPolygons);
  PX_Double(px, "ZoomLeft", m_zoomLeft, m_zoomLeft);
  PX_Double(px, "ZoomTop", m_zoomTop, m_zoomTop);
  // A loaded FilterPath is cut to the path limit in the same way as one set through the property.
  if (m_filterPath.size() > MAX_PATH_CHARS) m_filterPath.resize(MAX_PATH_CHARS);
}

}  // namespace quorlin::control
