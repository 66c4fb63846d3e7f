// Automation over the runtime's COM: strings, the VARIANT subset the control
// uses, dispatch by DISPID, automation errors, property bags, picture objects
// and OLE colours.
//
// Strings (BSTR) are 8-bit, like every other text of the system (paths and
// record fields are 8-bit): a 32-bit length sits before the characters and a
// NUL after them, so a BSTR may be read as a C string and may hold NULs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorlin/platform/com.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/ref_counted.h"

using BSTR = char*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DISPID = int32_t;
using OLE_COLOR = uint32_t;
using OLE_HANDLE = uint32_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_VOID = 24;  // type libraries only: a method without a result

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_BACKCOLOR = -501;
constexpr DISPID DISPID_BORDERSTYLE = -504;
constexpr DISPID DISPID_FORECOLOR = -513;
constexpr DISPID DISPID_ABOUTBOX = -552;
constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = makeHresult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = makeHresult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = makeHresult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = makeHresult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = makeHresult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = makeHresult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = makeHresult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = makeHresult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = makeHresult(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = makeHresult(0x8002000E);
// Control errors, carried in EXCEPINFO::scode of a DISP_E_EXCEPTION.
constexpr HRESULT CTL_E_SETNOTSUPPORTED = makeHresult(0x800A017F);
constexpr HRESULT CTL_E_GETNOTSUPPORTED = makeHresult(0x800A018A);

extern "C" {

// ---- strings ----
// Null `text` with a length gives that many NUL characters. Null on failure.
QUORLIN_EXPORT BSTR WINAPI SysAllocString(const char* text);
QUORLIN_EXPORT BSTR WINAPI SysAllocStringLen(const char* text, UINT length);
QUORLIN_EXPORT void WINAPI SysFreeString(BSTR text);
QUORLIN_EXPORT UINT WINAPI SysStringLen(BSTR text);

}  // extern "C"

struct IDispatch;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int16_t iVal;
    int32_t lVal;
    uint32_t ulVal;
    VARIANT_BOOL boolVal;
    double dblVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};
static_assert(sizeof(VARIANT) == 8 + sizeof(double));

extern "C" {

QUORLIN_EXPORT void WINAPI VariantInit(VARIANT* value);
// Frees the string or releases the interface held, and leaves VT_EMPTY.
QUORLIN_EXPORT HRESULT WINAPI VariantClear(VARIANT* value);
QUORLIN_EXPORT HRESULT WINAPI VariantCopy(VARIANT* destination, const VARIANT* source);
// Converts between the types above: numbers by value with range checks
// (DISP_E_OVERFLOW), doubles to integers rounding half to even, booleans as
// 0 / -1, strings by decimal text ("True" and "False" for booleans). An
// impossible conversion gives DISP_E_TYPEMISMATCH. `flags` is not used.
QUORLIN_EXPORT HRESULT WINAPI VariantChangeType(VARIANT* destination, const VARIANT* source,
                                                WORD flags, VARTYPE type);

}  // extern "C"

struct DISPPARAMS {
  VARIANT* rgvarg;  // arguments in reverse order: the last argument first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// What a DISP_E_EXCEPTION carries: the error code in `scode` and its texts.
// The receiver frees the strings.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  SCODE scode;
};

namespace quorlin::com {
struct TypeLibInterface;
struct TypeLibCoClass;
}  // namespace quorlin::com

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  // The description of this dispatch interface from its type library.
  virtual HRESULT GetTypeInfo(UINT index, LCID locale,
                              const quorlin::com::TypeLibInterface** info) = 0;
  // Names are matched without regard to case.
  virtual HRESULT GetIDsOfNames(REFIID iid, const char* const* names, UINT count, LCID locale,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

// An object's class description, from which a host finds its event interface.
struct IProvideClassInfo : IUnknown {
  virtual HRESULT GetClassInfo(const quorlin::com::TypeLibCoClass** info) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

// ---- property bags ----
struct IPropertyBag : IUnknown {
  // `value->vt` VT_EMPTY takes the stored type, else the value is converted.
  // E_INVALIDARG when no value has the name.
  virtual HRESULT Read(const char* name, VARIANT* value, IUnknown* errorLog) = 0;
  virtual HRESULT Write(const char* name, const VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IUnknown* errorLog) = 0;
  virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) = 0;

 protected:
  ~IPersistPropertyBag() = default;
};

// ---- pictures ----
constexpr UINT PICTYPE_NONE = 0;
constexpr UINT PICTYPE_BITMAP = 1;

struct PICTDESC {
  UINT cbSizeofstruct;
  UINT picType;
  HBITMAP hbitmap;
  HPALETTE hpal;
};

// Properties of a picture's dispatch interface (IPictureDisp).
constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_HPAL = 2;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

struct IPicture : IUnknown {
  virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
  virtual HRESULT get_Type(int16_t* type) = 0;
  // Sizes in HIMETRIC units (0.01 mm), from the bitmap's pixels at 96 per inch.
  virtual HRESULT get_Width(LONG* width) = 0;
  virtual HRESULT get_Height(LONG* height) = 0;

 protected:
  ~IPicture() = default;
};

extern "C" {

// A picture object over a bitmap; with `own` it deletes the bitmap (not the
// palette) at its last Release. The object answers IPicture and IPictureDisp.
QUORLIN_EXPORT HRESULT WINAPI OleCreatePictureIndirect(const PICTDESC* description, REFIID iid,
                                                       BOOL own, void** picture);

// RGB values pass; 0x80000000 | index gives system colour `index`; palette
// colours (high byte 1 or 2) pass unchanged. E_INVALIDARG for anything else.
QUORLIN_EXPORT HRESULT WINAPI OleTranslateColor(OLE_COLOR colour, HPALETTE palette,
                                                COLORREF* result);

}  // extern "C"

namespace quorlin::com {

// Owns a VARIANT's contents.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(int16_t value) : Variant() { set(VT_I2).iVal = value; }
  Variant(int32_t value) : Variant() { set(VT_I4).lVal = value; }
  Variant(uint32_t value) : Variant() { set(VT_UI4).ulVal = value; }
  Variant(bool value) : Variant() { set(VT_BOOL).boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
  Variant(double value) : Variant() { set(VT_R8).dblVal = value; }
  Variant(std::string_view text) : Variant() {
    bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (bstrVal) vt = VT_BSTR;
  }
  Variant(const char* text) : Variant(std::string_view(text)) {}
  Variant(const std::string& text) : Variant(std::string_view(text)) {}
  // Shares a reference to `object` (null allowed).
  static Variant dispatch(IDispatch* object);

  Variant(const Variant& other) : Variant() { VariantCopy(this, &other); }
  Variant(const VARIANT& other) : Variant() { VariantCopy(this, &other); }
  Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
  Variant& operator=(const Variant& other) {
    if (this != &other) VariantCopy(this, &other);
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      VariantClear(this);
      static_cast<VARIANT&>(*this) = other;
      VariantInit(&other);
    }
    return *this;
  }
  ~Variant() { VariantClear(this); }

  VARTYPE type() const { return vt; }
  // The value converted; throws std::runtime_error when it does not convert.
  int32_t toInt() const { return converted(VT_I4).lVal; }
  double toDouble() const { return converted(VT_R8).dblVal; }
  bool toBool() const { return converted(VT_BOOL).boolVal != VARIANT_FALSE; }
  std::string toString() const {
    Variant text = converted(VT_BSTR);
    return std::string(text.bstrVal, SysStringLen(text.bstrVal));
  }
  Variant converted(VARTYPE type) const;
  // Gives the contents to the caller, leaving this empty.
  VARIANT detach() {
    VARIANT result = *this;
    VariantInit(this);
    return result;
  }

 private:
  VARIANT& set(VARTYPE type) {
    vt = type;
    return *this;
  }
};

inline Variant Variant::dispatch(IDispatch* object) {
  Variant result;
  result.vt = VT_DISPATCH;
  result.pdispVal = object;
  if (object) object->AddRef();
  return result;
}

// Throws on a failed conversion so that hosts and tests see the reason.
QUORLIN_EXPORT Variant convertedVariant(const VARIANT& value, VARTYPE type);
inline Variant Variant::converted(VARTYPE type) const { return convertedVariant(*this, type); }

// A property bag in memory, keeping its values in the order first written.
class QUORLIN_EXPORT MemoryPropertyBag final : public RefCounted<Offers<IPropertyBag, IID_IPropertyBag>> {
 public:
  static ComPtr<MemoryPropertyBag> create();

  HRESULT Read(const char* name, VARIANT* value, IUnknown* errorLog) override;
  HRESULT Write(const char* name, const VARIANT* value) override;

  std::vector<std::string> names() const;
  // The stored value, or VT_EMPTY when there is none.
  Variant value(std::string_view name) const;

 private:
  MemoryPropertyBag() = default;
  ~MemoryPropertyBag() = default;
  struct Entry {
    std::string name;
    Variant value;
  };
  Entry* find(std::string_view name);
  const Entry* find(std::string_view name) const;

  std::vector<Entry> entries_;
};

}  // namespace quorlin::com
