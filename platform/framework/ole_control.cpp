// COleControl: identity, dispatch, events, embedding, colours and drawing.
#include <new>

#include "quorlin/platform/connection_point.h"
#include "quorlin/platform/framework.h"

namespace quorlin::framework {
namespace {

using com::Variant;

// 100 by 50 pixels in HIMETRIC units at 96 pixels per inch.
constexpr SIZE DEFAULT_EXTENT{2646, 1323};
// The high bit marks an OLE_COLOR as a system colour index rather than an RGB value;
// OleTranslateColor resolves it when drawing.
constexpr OLE_COLOR SYSTEM_COLOR_FLAG = 0x80000000u;

// A null EXCEPINFO is allowed and ignored; otherwise the structure is zeroed first so fields not
// set here are empty, and the allocated strings pass to the caller.
void fillException(EXCEPINFO* exception, SCODE code, const char* source, const std::string& text) {
  if (!exception) return;
  *exception = EXCEPINFO{};
  exception->scode = code;
  exception->bstrSource = SysAllocString(source);
  exception->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A null result means the caller wants no value, which still counts as success; the conversion
// happens first, so result is cleared and overwritten only when it succeeds.
HRESULT storeResult(const Variant& value, VARTYPE type, VARIANT* result) {
  if (!result) return S_OK;
  Variant converted;
  const HRESULT status = coerceVariant(value, type, converted);
  if (FAILED(status)) return status;
  VariantClear(result);
  *result = converted.detach();
  return S_OK;
}

}  // namespace

// Colours start as system colours; InitNew or a load later replaces them.
COleControl::COleControl(const com::TypeLibCoClass& coclass)
    : coclass_(coclass),
      extent_(DEFAULT_EXTENT),
      backColor_(SYSTEM_COLOR_FLAG | COLOR_WINDOW),
      foreColor_(SYSTEM_COLOR_FLAG | COLOR_WINDOWTEXT) {
  // The event point serves the coclass's default source interface, which must therefore be
  // present.
  eventPoint_ = com::ConnectionPoint::create(this, coclass.defaultSource->iid);
  // Each stock setter converts the value with assignFrom and then goes through the Set method, so
  // a put from automation repaints and marks the control modified; the null last field means no
  // method call.
  AddDispatchEntry({DISPID_BACKCOLOR, [this] { return variantOf(backColor_); },
                    [this](const VARIANT& value) {
                      OLE_COLOR colour = 0;
                      assignFrom(value, colour);
                      SetBackColor(colour);
                    },
                    nullptr});
  AddDispatchEntry({DISPID_FORECOLOR, [this] { return variantOf(foreColor_); },
                    [this](const VARIANT& value) {
                      OLE_COLOR colour = 0;
                      assignFrom(value, colour);
                      SetForeColor(colour);
                    },
                    nullptr});
  AddDispatchEntry({DISPID_BORDERSTYLE, [this] { return variantOf(borderStyle_); },
                    [this](const VARIANT& value) {
                      int16_t style = 0;
                      assignFrom(value, style);
                      SetBorderStyle(style);
                    },
                    nullptr});
}

// Detaching the message handler first keeps the window from routing messages to a deleted control,
// and disconnect drops the event sinks.
COleControl::~COleControl() {
  if (window_) platform::setMessageHandler(window_, nullptr);
  eventPoint_->disconnect();
}

// ---- IUnknown ----

HRESULT COleControl::QueryInterface(REFIID iid, void** object) {
  // The default interface IID is answered with the IDispatch part; IOleObject and
  // ISpecifyPropertyPages are served by member parts, and every successful answer adds one
  // reference to the control itself.
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == coclass_.defaultInterface->iid)
    *object = static_cast<IDispatch*>(this);
  else if (iid == IID_IConnectionPointContainer)
    *object = static_cast<IConnectionPointContainer*>(this);
  else if (iid == IID_IPersistStreamInit)
    *object = static_cast<IPersistStreamInit*>(this);
  else if (iid == IID_IPersistPropertyBag)
    *object = static_cast<IPersistPropertyBag*>(this);
  else if (iid == IID_IProvideClassInfo)
    *object = static_cast<IProvideClassInfo*>(this);
  else if (iid == IID_IControlEmbedding)
    *object = static_cast<IControlEmbedding*>(this);
  else if (iid == IID_IOleObject)
    *object = static_cast<IOleObject*>(&oleObject_);
  else if (iid == IID_ISpecifyPropertyPages)
    *object = static_cast<ISpecifyPropertyPages*>(&propertyPages_);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG COleControl::AddRef() { return ++references_; }

// The control deletes itself when the count reaches zero, so nothing may touch it after the
// Release that returns 0.
ULONG COleControl::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// ---- IDispatch ----

HRESULT COleControl::GetTypeInfoCount(UINT* count) {
  // Only the default interface is described, so the count is 1.
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

// The type library is loaded once and cached in typeLib_; a failed load is reset so the next call
// tries again, and the coclass's own interface description is the fallback, so index 0 always
// succeeds.
HRESULT COleControl::GetTypeInfo(UINT index, LCID locale, const com::TypeLibInterface** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return E_INVALIDARG;
  if (!typeLib_ && FAILED(GetTypeLib(locale, typeLib_.put()))) typeLib_.reset();
  const com::TypeLibrary* library = nullptr;
  if (typeLib_ && SUCCEEDED(typeLib_->GetLibrary(&library)) && library)
    *info = library->findInterface(coclass_.defaultInterface->iid);
  if (!*info) *info = coclass_.defaultInterface;
  return S_OK;
}

HRESULT COleControl::GetIDsOfNames(REFIID, const char* const* names, UINT count, LCID,
                                   DISPID* ids) {
  // The first name is the member and the following names are its parameters, mapped to zero-based
  // positions; example: member Move with parameters x and y, names {"Move","y"} give {Move's id,
  // 1}; any unknown name gets DISPID_UNKNOWN, and the known ones are still filled in.
  if (!names || !ids || count == 0) return E_POINTER;
  const com::TypeLibMember* member = names[0] ? coclass_.defaultInterface->find(names[0]) : nullptr;
  ids[0] = member ? member->id : DISPID_UNKNOWN;
  bool allKnown = member != nullptr;
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (!member || !names[i]) continue;
    for (size_t p = 0; p < member->params.size(); ++p)
      if (com::sameName(member->params[p].name, names[i])) ids[i] = static_cast<DISPID>(p);
    allKnown = allKnown && ids[i] != DISPID_UNKNOWN;
  }
  return allKnown ? S_OK : DISP_E_UNKNOWNNAME;
}

// A call needs both a type library member and a registered dispatch entry; null params means no
// arguments.
HRESULT COleControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  const com::TypeLibMember* member = coclass_.defaultInterface->find(id);
  const DispatchEntry* entry = findEntry(id);
  if (!member || !entry) return DISP_E_MEMBERNOTFOUND;
  const DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (params && params->cArgs && !params->rgvarg) return E_INVALIDARG;
  // Handlers are tried in order: bad_alloc is caught before std::exception, so running out of
  // memory yields E_OUTOFMEMORY rather than DISP_E_EXCEPTION.
  try {
    return invokeMember(*member, *entry, flags, params ? *params : none, result, argumentError);
  } catch (const AutomationError& error) {
    fillException(exception, error.code(), coclass_.name, error.what());
    return DISP_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    fillException(exception, E_FAIL, coclass_.name, error.what());
    return DISP_E_EXCEPTION;
  }
}

HRESULT COleControl::invokeMember(const com::TypeLibMember& member, const DispatchEntry& entry,
                                  WORD flags, const DISPPARAMS& params, VARIANT* result,
                                  UINT* argumentError) {
  // The put branch is tested first, so flags that combine put with get are treated as a put; a put
  // takes exactly one argument, which is read from rgvarg[0].
  if (flags & DISPATCH_PROPERTYPUT) {
    if (member.kind != com::MemberKind::Property) return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
    // ThrowError does not return; Invoke turns it into DISP_E_EXCEPTION carrying
    // CTL_E_SETNOTSUPPORTED.
    if (!entry.put) ThrowError(CTL_E_SETNOTSUPPORTED, std::string(member.name) + " cannot be set");
    Variant value;
    const HRESULT coerced = coerceVariant(params.rgvarg[0], member.vt, value);
    if (FAILED(coerced)) {
      if (argumentError) *argumentError = 0;
      return coerced;
    }
    entry.put(value);
    return S_OK;
  }
  if (member.kind == com::MemberKind::Property) {
    // A property read is accepted with either the get flag or the method flag.
    if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (!entry.get) ThrowError(CTL_E_GETNOTSUPPORTED, std::string(member.name) + " cannot be read");
    return storeResult(entry.get(), member.vt, result);
  }
  if (!(flags & DISPATCH_METHOD) || !entry.call) return DISP_E_MEMBERNOTFOUND;
  if (params.cNamedArgs) return DISP_E_NONAMEDARGS;
  // Argument counts must match the declared parameters exactly, and named arguments are refused.
  if (params.cArgs != member.params.size()) return DISP_E_BADPARAMCOUNT;
  std::vector<Variant> arguments(params.cArgs);
  for (UINT i = 0; i < params.cArgs; ++i) {
    // With three arguments, i = 0 reads rgvarg[2]; argumentError reports the index into rgvarg, so
    // a bad first declared parameter reports 2.
    const UINT position = params.cArgs - 1 - i;  // arguments arrive last first
    const HRESULT coerced = coerceVariant(params.rgvarg[position], member.params[i].vt, arguments[i]);
    if (FAILED(coerced)) {
      if (argumentError) *argumentError = position;
      return coerced;
    }
  }
  Variant returned = entry.call(arguments);
  // Methods returning VT_VOID leave result untouched.
  return member.vt == VT_VOID ? S_OK : storeResult(returned, member.vt, result);
}

// A linear search; AddDispatchEntry keeps ids unique, so at most one entry matches.
const DispatchEntry* COleControl::findEntry(DISPID id) const {
  for (const DispatchEntry& entry : dispatchMap_)
    if (entry.id == id) return &entry;
  return nullptr;
}

// An entry with an id already present replaces the old one, which lets a derived control override
// a stock property registered in the constructor.
void COleControl::AddDispatchEntry(DispatchEntry entry) {
  for (DispatchEntry& existing : dispatchMap_)
    if (existing.id == entry.id) {
      existing = std::move(entry);
      return;
    }
  dispatchMap_.push_back(std::move(entry));
}

void COleControl::ThrowError(SCODE code, const std::string& description) {
  throw AutomationError(code, description);
}

// ---- events ----

HRESULT COleControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  // Only the default source interface has a connection point; it is AddRef'd before being handed
  // out because the caller owns the returned reference.
  if (!point) return E_POINTER;
  *point = nullptr;
  if (!(iid == coclass_.defaultSource->iid)) return CONNECT_E_NOCONNECTION;
  eventPoint_->AddRef();
  *point = eventPoint_.get();
  return S_OK;
}

// DISPPARAMS takes arguments last first, so FireEvent(id, {a, b, c}) passes rgvarg as {c, b, a};
// the sinks' return codes are ignored and no result or exception is requested.
void COleControl::FireEvent(DISPID id, std::initializer_list<Variant> arguments) {
  std::vector<Variant> lastFirst(arguments.begin(), arguments.end());
  std::vector<VARIANT> values(lastFirst.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = lastFirst[lastFirst.size() - 1 - i];
  DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
  for (const auto& sink : eventPoint_->sinks())
    sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// The returned pointer refers to the control's own coclass and stays valid while the control
// lives.
HRESULT COleControl::GetClassInfo(const com::TypeLibCoClass** info) {
  if (!info) return E_POINTER;
  *info = &coclass_;
  return S_OK;
}

// ---- embedding ----

HRESULT COleControl::SetSite(IControlSite* site) {
  // A null site clears it, and the ambient colour queries then fall back to system colours.
  site_ = com::ComPtr<IControlSite>::share(site);
  return S_OK;
}

// A window of 0 only detaches; the old window is unhooked before the new one is hooked, so at most
// one window routes messages to this control.
HRESULT COleControl::AttachWindow(HWND window) {
  if (window != 0 && !IsWindow(window)) return E_INVALIDARG;
  if (window_) platform::setMessageHandler(window_, nullptr);
  window_ = window;
  if (window_) platform::setMessageHandler(window_, &messageRoute_);
  return S_OK;
}

HRESULT COleControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return S_OK;
}

// Negative sizes are rejected, while zero is accepted.
HRESULT COleControl::SetExtent(const SIZE* himetric) {
  if (!himetric) return E_POINTER;
  if (himetric->cx < 0 || himetric->cy < 0) return E_INVALIDARG;
  extent_ = *himetric;
  return S_OK;
}

HRESULT COleControl::GetExtent(SIZE* himetric) {
  if (!himetric) return E_POINTER;
  *himetric = extent_;
  return S_OK;
}

// Does nothing without a window, so the setters can run before a window is attached.
void COleControl::InvalidateControl(const RECT* area, bool erase) {
  if (window_) InvalidateRect(window_, area, erase ? TRUE : FALSE);
}

// The update area is read before ValidateRect clears it; OnDraw then gets the whole client
// rectangle plus that area.
void COleControl::OnPaint(HDC dc) {
  RECT bounds{};
  GetClientRect(window_, &bounds);
  RECT invalid = bounds;
  GetUpdateRect(window_, &invalid, FALSE);
  ValidateRect(window_, nullptr);
  OnDraw(dc, bounds, invalid);
}

namespace {

// BeginPaint and EndPaint around one paint of a window.
class PaintScope {
 public:
  // The constructor and destructor pair BeginPaint with EndPaint, so EndPaint runs even if OnDraw
  // throws; copying is deleted so it runs only once.
  explicit PaintScope(HWND window) : window_(window) { BeginPaint(window_, &paint_); }
  ~PaintScope() { EndPaint(window_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  const PAINTSTRUCT& paint() const { return paint_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
};

}  // namespace

// Every message other than WM_PAINT, and any message while no window is attached, goes to
// DefWindowProcA.
LRESULT COleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT || !window_) return DefWindowProcA(window_, message, wParam, lParam);
  const PaintScope scope(window_);
  // When BeginPaint gives no device context, nothing is drawn, but the scope still calls EndPaint.
  if (!scope.paint().hdc) return 0;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  OnDraw(scope.paint().hdc, bounds, scope.paint().rcPaint);
  return 0;
}

// The default drawing ignores the invalid area and fills the whole bounds with the translated back
// colour; the brush is deleted after use.
void COleControl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  const HBRUSH brush = CreateSolidBrush(TranslateColor(backColor_));
  FillRect(dc, &bounds, brush);
  DeleteObject(brush);
}

// ---- stock properties and colours ----

void COleControl::SetBackColor(OLE_COLOR colour) {
  // Every set repaints and marks the control modified, even when the value has not changed.
  backColor_ = colour;
  InvalidateControl();
  SetModifiedFlag();
}

void COleControl::SetForeColor(OLE_COLOR colour) {
  foreColor_ = colour;
  InvalidateControl();
  SetModifiedFlag();
}

void COleControl::SetBorderStyle(int16_t style) {
  borderStyle_ = style;
  InvalidateControl();
  SetModifiedFlag();
}

// On any failure colour is left unchanged, so callers preload their fallback; the value is coerced
// to VT_UI4 so a system colour sent as a negative VT_I4 keeps its bits.
bool COleControl::ambientColor(DISPID id, OLE_COLOR& colour) const {
  if (!site_) return false;
  Variant value;
  Variant converted;
  if (FAILED(site_->GetAmbientProperty(id, &value)) || FAILED(coerceVariant(value, VT_UI4, converted)))
    return false;
  colour = converted.ulVal;
  return true;
}

// Example: with no site this returns 0x80000000 | COLOR_WINDOW, the same value as the
// constructor's default.
OLE_COLOR COleControl::AmbientBackColor() const {
  OLE_COLOR colour = SYSTEM_COLOR_FLAG | COLOR_WINDOW;
  ambientColor(DISPID_AMBIENT_BACKCOLOR, colour);
  return colour;
}

OLE_COLOR COleControl::AmbientForeColor() const {
  OLE_COLOR colour = SYSTEM_COLOR_FLAG | COLOR_WINDOWTEXT;
  ambientColor(DISPID_AMBIENT_FORECOLOR, colour);
  return colour;
}

// A colour that cannot be translated draws as black.
COLORREF COleControl::TranslateColor(OLE_COLOR colour, HPALETTE palette) {
  COLORREF translated = 0;
  return SUCCEEDED(OleTranslateColor(colour, palette, &translated)) ? translated : RGB(0, 0, 0);
}

}  // namespace quorlin::framework
