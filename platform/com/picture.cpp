// Picture objects over bitmaps: IPicture for code, IPictureDisp for hosts.
#include <new>

#include "quorlin/platform/gdi.h"
#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/ref_counted.h"
#include "quorlin/platform/typelib.h"

namespace quorlin::com {
namespace {

// The names and dispatch ids that GetIDsOfNames searches and Invoke switches on; each id listed
// here has its own case in Invoke, and any other id gets DISP_E_MEMBERNOTFOUND.
constexpr TypeLibMember PICTURE_MEMBERS[] = {
    {DISPID_PICT_HANDLE, "Handle", MemberKind::Property, VT_I4, "OLE_HANDLE", "The bitmap handle"},
    {DISPID_PICT_HPAL, "hPal", MemberKind::Property, VT_I4, "OLE_HANDLE", "The palette handle"},
    {DISPID_PICT_TYPE, "Type", MemberKind::Property, VT_I2, "short", "The picture type"},
    {DISPID_PICT_WIDTH, "Width", MemberKind::Property, VT_I4, "OLE_XSIZE_HIMETRIC", "Width in HIMETRIC"},
    {DISPID_PICT_HEIGHT, "Height", MemberKind::Property, VT_I4, "OLE_YSIZE_HIMETRIC", "Height in HIMETRIC"},
};
// The single type description: GetTypeInfo returns it at index 0, and GetIDsOfNames looks names up
// in it.
constexpr TypeLibInterface PICTURE_DISP{"Picture", IID_IPictureDisp, "Picture object", PICTURE_MEMBERS};

constexpr LONG HIMETRIC_PER_INCH = 2540;
constexpr LONG PIXELS_PER_INCH = 96;

// Rounds to the nearest HIMETRIC unit by adding half an inch of pixels before dividing. For
// example, 96 pixels gives (96*2540+48)/96 = 2540 and 48 pixels gives 1270. The product is formed
// in 64 bits before the division.
LONG himetricFromPixels(LONG pixels) {
  return static_cast<LONG>((static_cast<int64_t>(pixels) * HIMETRIC_PER_INCH + PIXELS_PER_INCH / 2) /
                           PIXELS_PER_INCH);
}

// A picture reachable as IPicture and as IDispatch, and as IDispatch under IID_IPictureDisp too,
// with one shared reference count. The destructor is private, so only the last Release can end it.
class Picture final
    : public RefCounted<Offers<IPicture, IID_IPicture>, Offers<IDispatch, IID_IDispatch, IID_IPictureDisp>> {
 public:
  // The description is copied, but the bitmap it names is not owned until takeOwnership is called.
  explicit Picture(const PICTDESC& description) : description_(description) {}
  // OleCreatePictureIndirect calls this only after QueryInterface has succeeded, so a failed
  // creation never deletes the caller's bitmap.
  void takeOwnership() { own_ = true; }

  // Only a bitmap picture reports its handle; a PICTYPE_NONE picture gives 0.
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = description_.picType == PICTYPE_BITMAP ? description_.hbitmap : 0;
    return S_OK;
  }
  HRESULT get_hPal(OLE_HANDLE* palette) override {
    if (!palette) return E_POINTER;
    *palette = description_.picType == PICTYPE_BITMAP ? description_.hpal : 0;
    return S_OK;
  }
  HRESULT get_Type(int16_t* type) override {
    if (!type) return E_POINTER;
    *type = static_cast<int16_t>(description_.picType);
    return S_OK;
  }
  // Both extents go through size, with null passed for the side that was not asked for.
  HRESULT get_Width(LONG* width) override { return size(width, nullptr); }
  HRESULT get_Height(LONG* height) override { return size(nullptr, height); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  // Only index 0 exists, which matches the count of 1 reported by GetTypeInfoCount.
  HRESULT GetTypeInfo(UINT index, LCID, const TypeLibInterface** info) override {
    if (!info) return E_POINTER;
    *info = index == 0 ? &PICTURE_DISP : nullptr;
    return index == 0 ? S_OK : E_INVALIDARG;
  }
  // Only names[0] is looked up. Every later slot gets DISPID_UNKNOWN, so a call with more than one
  // name returns DISP_E_UNKNOWNNAME even when the first name is found.
  HRESULT GetIDsOfNames(REFIID, const char* const* names, UINT count, LCID,
                        DISPID* ids) override {
    if (!names || !ids || count == 0) return E_POINTER;
    const TypeLibMember* member = PICTURE_DISP.find(names[0]);
    ids[0] = member ? member->id : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return member && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // Every member is a read-only property, so a call without the property-get flag is refused
    // before result is touched.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    // The old contents of result are released before any new value is stored.
    VariantClear(result);
    OLE_HANDLE handle = 0;
    int16_t type = 0;
    LONG extent = 0;
    HRESULT status = S_OK;
    // Handles and extents share one exit through handle as VT_I4. Type is the only VT_I2 member,
    // so it returns from inside its own case.
    switch (id) {
      case DISPID_PICT_HANDLE: status = get_Handle(&handle); break;
      case DISPID_PICT_HPAL: status = get_hPal(&handle); break;
      case DISPID_PICT_TYPE:
        get_Type(&type);
        result->vt = VT_I2;
        result->iVal = type;
        return S_OK;
      case DISPID_PICT_WIDTH: status = get_Width(&extent); handle = static_cast<OLE_HANDLE>(extent); break;
      case DISPID_PICT_HEIGHT: status = get_Height(&extent); handle = static_cast<OLE_HANDLE>(extent); break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (FAILED(status)) return status;
    result->vt = VT_I4;
    result->lVal = static_cast<int32_t>(handle);
    return S_OK;
  }

 private:
  // The bitmap is deleted only when ownership was taken and the picture actually holds a bitmap.
  ~Picture() {
    if (own_ && description_.picType == PICTYPE_BITMAP) DeleteObject(description_.hbitmap);
  }

  // When the picture holds no bitmap, or GetObjectA does not fill the whole BITMAP, the zeroed
  // struct yields extents of 0, and the getters still return S_OK.
  HRESULT size(LONG* width, LONG* height) const {
    if (!width && !height) return E_POINTER;
    BITMAP bitmap{};
    if (description_.picType != PICTYPE_BITMAP ||
        GetObjectA(description_.hbitmap, sizeof bitmap, &bitmap) != sizeof bitmap)
      bitmap = BITMAP{};
    if (width) *width = himetricFromPixels(bitmap.bmWidth);
    if (height) *height = himetricFromPixels(bitmap.bmHeight);
    return S_OK;
  }

  PICTDESC description_;
  bool own_ = false;
};

}  // namespace
}  // namespace quorlin::com

extern "C" {

// The picture reference lands in *picture only on success; on every failure *picture stays null.
HRESULT WINAPI OleCreatePictureIndirect(const PICTDESC* description, REFIID iid, BOOL own,
                                        void** picture) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  // With a null description the picture is an empty PICTYPE_NONE one.
  PICTDESC accepted{sizeof(PICTDESC), PICTYPE_NONE, 0, 0};
  if (description) {
    // Only the exact struct size and the types none or bitmap are accepted.
    if (description->cbSizeofstruct != sizeof(PICTDESC) ||
        (description->picType != PICTYPE_NONE && description->picType != PICTYPE_BITMAP))
      return E_INVALIDARG;
    accepted = *description;
  }
  // Owning the bitmap starts only once the caller holds the picture: a
  // failed call leaves the bitmap with the caller.
  auto* made = new (std::nothrow) quorlin::com::Picture(accepted);
  if (!made) return E_OUTOFMEMORY;
  // A successful QueryInterface adds the caller's reference. The Release below then drops the
  // construction reference, so on failure the object dies with own_ still false and the bitmap is
  // left alone.
  const HRESULT result = made->QueryInterface(iid, picture);
  if (SUCCEEDED(result) && own) made->takeOwnership();
  made->Release();
  return result;
}

}  // extern "C"
