// The control framework: COleControl (dispatch from a type library and a
// dispatch map, events through a connection point, stock properties, ambient
// colours, the modified flag, invalidation, persistence to streams and
// property bags through property exchange), CPropExchange with its PX_
// helpers, and CPictureHolder.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorlin/platform/com.h"
#include "quorlin/platform/ole.h"
#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/typelib.h"
#include "quorlin/platform/user.h"

// What a host gives its controls: ambient properties such as its colours.
struct IControlSite : IUnknown {
  // S_OK with the value, or a failure when the host has no such ambient.
  virtual HRESULT GetAmbientProperty(DISPID id, VARIANT* value) = 0;

 protected:
  ~IControlSite() = default;
};

// How a host places a control: its site, its window and its extent.
struct IControlEmbedding : IUnknown {
  // Null detaches the site.
  virtual HRESULT SetSite(IControlSite* site) = 0;
  // The host owns the window and detaches it (0) before destroying it.
  virtual HRESULT AttachWindow(HWND window) = 0;
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT SetExtent(const SIZE* himetric) = 0;
  virtual HRESULT GetExtent(SIZE* himetric) = 0;

 protected:
  ~IControlEmbedding() = default;
};

namespace quorlin::com {
class ConnectionPoint;
}  // namespace quorlin::com

namespace quorlin::framework {

// An error a control reports to its host through automation: Invoke answers
// DISP_E_EXCEPTION and fills EXCEPINFO with `code` and the description.
class QUORLIN_EXPORT AutomationError : public std::runtime_error {
 public:
  AutomationError(SCODE code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  SCODE code() const { return code_; }

 private:
  SCODE code_;
};

// Persisted data that cannot be read: what and where.
class QUORLIN_EXPORT PropExchangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PropExchangeMode { Load, Save, Reset };

// One pass of property exchange over a medium. Loading stores values only;
// saving writes them; reset gives every property its default. A failed
// stream read throws PropExchangeError; a property bag without a value (or
// with one of the wrong type) loads the default.
class QUORLIN_EXPORT CPropExchange {
 public:
  explicit CPropExchange(PropExchangeMode mode) : mode_(mode) {}
  virtual ~CPropExchange() = default;
  CPropExchange(const CPropExchange&) = delete;
  CPropExchange& operator=(const CPropExchange&) = delete;

  PropExchangeMode mode() const { return mode_; }
  bool IsLoading() const { return mode_ == PropExchangeMode::Load; }
  // The version loaded, or the one being saved.
  DWORD GetVersion() const { return version_; }

  virtual void exchangeVersion(DWORD currentVersion) = 0;
  virtual void exchangeShort(const char* name, int16_t& value, int16_t defaultValue) = 0;
  virtual void exchangeLong(const char* name, int32_t& value, int32_t defaultValue) = 0;
  virtual void exchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR defaultValue) = 0;
  virtual void exchangeBool(const char* name, BOOL& value, BOOL defaultValue) = 0;
  virtual void exchangeDouble(const char* name, double& value, double defaultValue) = 0;
  virtual void exchangeString(const char* name, std::string& value,
                              const std::string& defaultValue) = 0;

 protected:
  DWORD version_ = 0;

 private:
  PropExchangeMode mode_;
};

inline void PX_Short(CPropExchange& px, const char* name, int16_t& value, int16_t defaultValue) {
  px.exchangeShort(name, value, defaultValue);
}
inline void PX_Long(CPropExchange& px, const char* name, int32_t& value, int32_t defaultValue) {
  px.exchangeLong(name, value, defaultValue);
}
inline void PX_Color(CPropExchange& px, const char* name, OLE_COLOR& value, OLE_COLOR defaultValue) {
  px.exchangeColor(name, value, defaultValue);
}
inline void PX_Bool(CPropExchange& px, const char* name, BOOL& value, BOOL defaultValue) {
  px.exchangeBool(name, value, defaultValue);
}
inline void PX_Double(CPropExchange& px, const char* name, double& value, double defaultValue) {
  px.exchangeDouble(name, value, defaultValue);
}
inline void PX_String(CPropExchange& px, const char* name, std::string& value,
                      const std::string& defaultValue) {
  px.exchangeString(name, value, defaultValue);
}

// The longest string a stream may hold; longer length prefixes are refused.
constexpr uint32_t PX_MAX_STRING_LENGTH = 1u << 24;

// Exchange over a stream, packed without names, little-endian: a string is
// a length prefix (1 byte below 255; else 0xFF and 16 bits below 0xFFFE;
// else 0xFF, 0xFFFF and 32 bits) and its characters without a NUL.
QUORLIN_EXPORT std::unique_ptr<CPropExchange> makeStreamExchange(IStream* stream,
                                                                 PropExchangeMode mode);
// Exchange over a property bag, each value under its name.
QUORLIN_EXPORT std::unique_ptr<CPropExchange> makeBagExchange(IPropertyBag* bag,
                                                              PropExchangeMode mode);
QUORLIN_EXPORT std::unique_ptr<CPropExchange> makeResetExchange();

// Owns a bitmap through a picture object, which hosts read as IPictureDisp.
class QUORLIN_EXPORT CPictureHolder {
 public:
  CPictureHolder() = default;
  CPictureHolder(const CPictureHolder&) = delete;
  CPictureHolder& operator=(const CPictureHolder&) = delete;

  // Replaces the picture. With `transferOwnership` the picture deletes the
  // bitmap when the last holder (this or a host) lets it go.
  bool CreateFromBitmap(HBITMAP bitmap, HPALETTE palette = 0, bool transferOwnership = true);
  void Clear() { picture_.reset(); }
  bool HasPicture() const { return static_cast<bool>(picture_); }
  HBITMAP GetBitmap() const;
  // Null when there is no picture.
  com::ComPtr<IDispatch> GetPictureDispatch() const;
  // Draws the bitmap stretched over `bounds`; nothing when there is no picture.
  void Render(HDC dc, const RECT& bounds) const;

 private:
  com::ComPtr<IPicture> picture_;
};

// How a dispatch member is served. `get` empty: not readable; `put` empty:
// a set fails with CTL_E_SETNOTSUPPORTED; `call`: a method, its arguments
// in declared order, converted to their declared types.
struct DispatchEntry {
  DISPID id;
  std::function<com::Variant()> get;
  std::function<void(const VARIANT&)> put;
  std::function<com::Variant(std::span<const com::Variant>)> call;
};

// Value conversion for plain members. BOOL members hold TRUE (1) or FALSE.
QUORLIN_EXPORT com::Variant variantOf(int16_t value);
QUORLIN_EXPORT com::Variant variantOf(int32_t value);
QUORLIN_EXPORT com::Variant variantOf(uint32_t value);
QUORLIN_EXPORT com::Variant variantOf(double value);
QUORLIN_EXPORT com::Variant variantOf(const std::string& value);
QUORLIN_EXPORT void assignFrom(const VARIANT& value, int16_t& member);
QUORLIN_EXPORT void assignFrom(const VARIANT& value, int32_t& member);
QUORLIN_EXPORT void assignFrom(const VARIANT& value, uint32_t& member);
QUORLIN_EXPORT void assignFrom(const VARIANT& value, double& member);
QUORLIN_EXPORT void assignFrom(const VARIANT& value, std::string& member);
// Converts to `type`; 32-bit signed and unsigned values convert bit for bit,
// so that OLE colours pass either way. DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
QUORLIN_EXPORT HRESULT coerceVariant(const VARIANT& value, VARTYPE type, com::Variant& result);

// A plain member whose set stores the value and then calls `notify`, every time.
template <class T>
DispatchEntry propertyNotify(DISPID id, T& member, std::function<void()> notify) {
  return DispatchEntry{id, [&member] { return variantOf(member); },
                       [&member, notify = std::move(notify)](const VARIANT& value) {
                         assignFrom(value, member);
                         notify();
                       },
                       nullptr};
}

// Stock property bits of the persisted mask.
constexpr int32_t STOCKPROP_BACKCOLOR = 0x01;
constexpr int32_t STOCKPROP_BORDERSTYLE = 0x08;
constexpr int32_t STOCKPROP_FORECOLOR = 0x20;

class QUORLIN_EXPORT COleControl : public IDispatch,
                                   public IConnectionPointContainer,
                                   public IPersistStreamInit,
                                   public IPersistPropertyBag,
                                   public IProvideClassInfo,
                                   public IControlEmbedding {
 public:
  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, const com::TypeLibInterface** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const char* const* names, UINT count, LCID locale,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;
  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // IPersistStreamInit and IPersistPropertyBag
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULONGLONG* size) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IUnknown* errorLog) override;
  HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) override;
  // IProvideClassInfo
  HRESULT GetClassInfo(const com::TypeLibCoClass** info) override;
  // IControlEmbedding
  HRESULT SetSite(IControlSite* site) override;
  HRESULT AttachWindow(HWND window) override;
  HRESULT GetWindow(HWND* window) override;
  HRESULT SetExtent(const SIZE* himetric) override;
  HRESULT GetExtent(SIZE* himetric) override;

  // ---- what the control tells hosts (IOleObject, ISpecifyPropertyPages) ----
  // The misc status bits of its content.
  virtual DWORD GetMiscStatus() const { return 0; }
  // The classes of its property pages, in order.
  virtual std::vector<CLSID> GetPropPageIDs() const { return {}; }
  // Its type name, the caption of its property frame.
  virtual std::string GetUserTypeName() const { return coclass_.help; }
  // Its type library; GetTypeInfo answers from it, and from the control's
  // own library data when this fails (a control made without registration).
  virtual HRESULT GetTypeLib(LCID, ITypeLib** library) {
    if (library) *library = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
  }
  // The edit verb: the control shows itself active in its window; without a
  // window it fails with OLE_E_NOT_INPLACEACTIVE (there is no out-of-place editing).
  virtual HRESULT OnEdit(HWND parent);
  // The properties verb: a property frame over the control's property pages.
  virtual HRESULT OnProperties(HWND parent);

  // A paint into `dc`: the window is validated, then OnDraw runs over the
  // client rectangle, so that what OnDraw invalidates waits for the next paint.
  void OnPaint(HDC dc);
  // The attached window's messages arrive here. WM_PAINT paints the window's
  // surface through OnDraw; every other message gets the default handling.
  // A control overrides it for the messages it handles and passes each one on
  // to this after its own work.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  bool IsModified() const { return modified_; }
  OLE_COLOR GetBackColor() const { return backColor_; }
  OLE_COLOR GetForeColor() const { return foreColor_; }
  int16_t GetBorderStyle() const { return borderStyle_; }
  HWND GetControlWindow() const { return window_; }

  // The host's ambient colours; the system window colours when it has none.
  OLE_COLOR AmbientBackColor() const;
  OLE_COLOR AmbientForeColor() const;
  // An OLE colour as RGB; black when it does not translate.
  static COLORREF TranslateColor(OLE_COLOR colour, HPALETTE palette = 0);

 protected:
  // `coclass` names the control's class, its dispatch and its event interfaces.
  explicit COleControl(const com::TypeLibCoClass& coclass);
  virtual ~COleControl();
  COleControl(const COleControl&) = delete;
  COleControl& operator=(const COleControl&) = delete;

  // Version first, then the framework's part, then the control's own properties.
  virtual void DoPropExchange(CPropExchange& px);
  // The framework's reset: DoPropExchange in reset mode, which resets the
  // stock properties to the ambient colours and border 0.
  virtual void OnResetState();
  virtual void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid);

  void ExchangeVersion(CPropExchange& px, DWORD version);
  void ExchangeExtent(CPropExchange& px);
  void ExchangeStockProps(CPropExchange& px);

  void AddDispatchEntry(DispatchEntry entry);
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  // Invalidates the control's window; nothing when it has none.
  void InvalidateControl(const RECT* area = nullptr, bool erase = true);
  // Delivers an event to every advised sink, in the order they were advised.
  void FireEvent(DISPID id, std::initializer_list<com::Variant> arguments);
  [[noreturn]] static void ThrowError(SCODE code, const std::string& description);

  void SetBackColor(OLE_COLOR colour);
  void SetForeColor(OLE_COLOR colour);
  void SetBorderStyle(int16_t style);

 private:
  const DispatchEntry* findEntry(DISPID id) const;
  HRESULT invokeMember(const com::TypeLibMember& member, const DispatchEntry& entry, WORD flags,
                       const DISPPARAMS& params, VARIANT* result, UINT* argumentError);
  int32_t stockPropertyMask() const;
  HRESULT loadWith(CPropExchange& px);
  bool ambientColor(DISPID id, OLE_COLOR& colour) const;

  // Hands the window's messages to WindowProc while a window is attached.
  // IOleObject and ISpecifyPropertyPages, answered by the control.
  class OleObjectPart final : public IOleObject {
   public:
    explicit OleObjectPart(COleControl& control) : control_(control) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      return control_.QueryInterface(iid, object);
    }
    ULONG AddRef() override { return control_.AddRef(); }
    ULONG Release() override { return control_.Release(); }
    HRESULT GetUserClassID(CLSID* clsid) override;
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT EnumVerbs(const OLEVERB** verbs, ULONG* count) override;
    HRESULT DoVerb(LONG verb, HWND parent) override;

   private:
    COleControl& control_;
  };
  class PropertyPagesPart final : public ISpecifyPropertyPages {
   public:
    explicit PropertyPagesPart(COleControl& control) : control_(control) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
      return control_.QueryInterface(iid, object);
    }
    ULONG AddRef() override { return control_.AddRef(); }
    ULONG Release() override { return control_.Release(); }
    HRESULT GetPages(CAUUID* pages) override;

   private:
    COleControl& control_;
  };

  class MessageRoute final : public platform::MessageHandler {
   public:
    explicit MessageRoute(COleControl& control) : control_(control) {}
    LRESULT windowProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) override {
      return control_.WindowProc(message, wParam, lParam);
    }

   private:
    COleControl& control_;
  };

  ULONG references_ = 1;
  OleObjectPart oleObject_{*this};
  PropertyPagesPart propertyPages_{*this};
  com::ComPtr<ITypeLib> typeLib_;
  MessageRoute messageRoute_{*this};
  const com::TypeLibCoClass& coclass_;
  std::vector<DispatchEntry> dispatchMap_;
  com::ComPtr<com::ConnectionPoint> eventPoint_;
  com::ComPtr<IControlSite> site_;
  HWND window_ = 0;
  SIZE extent_;
  bool modified_ = false;
  OLE_COLOR backColor_;
  OLE_COLOR foreColor_;
  int16_t borderStyle_ = 0;
};

}  // namespace quorlin::framework
