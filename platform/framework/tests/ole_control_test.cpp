// COleControl: dispatch from the type library, automation errors, events,
// stock properties, invalidation and painting.
#include <gtest/gtest.h>

#include "test_control.h"

namespace quorlin::framework::testing {
namespace {

using com::ComPtr;
using com::Variant;

// The control is reached only through the returned pointer, so releasing it destroys the control,
// as the events test relies on.
ComPtr<TestControl> makeControl() { return ComPtr<TestControl>::adopt(new TestControl); }

// An event sink that appends one entry per Invoke, "label:dispid" followed by the arguments in
// declared order. Sinks share one log, so the order across sinks is visible. Its other IDispatch
// methods are unimplemented.
class RecordingSink final : public com::RefCounted<com::Offers<IDispatch, IID_IDispatch>> {
 public:
  explicit RecordingSink(std::vector<std::string>& log, std::string label)
      : log_(log), label_(std::move(label)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, const com::TypeLibInterface**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const char* const*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string entry = label_ + ":" + std::to_string(id);
    // rgvarg holds arguments last-first, so walking from cArgs-1 down to 0 restores declared
    // order. Fired(5, "five") becomes "first:1,5,five".
    for (UINT i = params->cArgs; i-- > 0;) {
      entry += ',';
      entry += Variant(params->rgvarg[i]).toString();
    }
    log_.push_back(entry);
    return S_OK;
  }

 private:
  // The destructor is private, so the sink dies only through its reference count.
  ~RecordingSink() = default;
  std::vector<std::string>& log_;
  std::string label_;
};

// Lookup ignores case ("subTRACT", "B", "a"). Names after the first are parameter names of the
// first member, numbered from 0 in declared order. An unknown name gives DISP_E_UNKNOWNNAME and
// sets ids[0] to DISPID_UNKNOWN.
TEST(OleControlDispatch, NamesComeFromTheTypeLibrary) {
  auto control = makeControl();
  const char* names[] = {"subTRACT", "B", "a"};
  DISPID ids[3] = {};
  ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], DISPID_SUBTRACT);
  EXPECT_EQ(ids[1], 1) << "parameters are numbered in declared order";
  EXPECT_EQ(ids[2], 0);
  const char* unknown[] = {"Missing"};
  EXPECT_EQ(control->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

// The string "7" converts to the short Count, and the notify runs after every accepted put, even
// an unchanged one. "seven" fails conversion with argumentError 0, its position in rgvarg. 40000
// lies past the short range of -32768..32767, so it gives DISP_E_OVERFLOW and leaves count and the
// notify count alone. A non-zero integer stores TRUE, and a get returns VT_BOOL.
TEST(OleControlDispatch, SetsConvertAndNotifyEveryTime) {
  auto control = makeControl();
  ASSERT_EQ(put(control.get(), DISPID_COUNT, Variant("7")), S_OK);
  ASSERT_EQ(put(control.get(), DISPID_COUNT, Variant(int32_t{7})), S_OK);
  EXPECT_EQ(control->count, 7);
  EXPECT_EQ(control->countNotified, 2) << "the same value notifies again";
  EXPECT_TRUE(control->IsModified());

  UINT argumentError = 99;
  EXPECT_EQ(invoke(control.get(), DISPID_COUNT, DISPATCH_PROPERTYPUT, {Variant("seven")}, nullptr, nullptr,
                   &argumentError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argumentError, 0u);
  EXPECT_EQ(put(control.get(), DISPID_COUNT, Variant(int32_t{40000})), DISP_E_OVERFLOW);
  EXPECT_EQ(control->count, 7);
  EXPECT_EQ(control->countNotified, 2) << "a refused value runs no notify";

  ASSERT_EQ(put(control.get(), DISPID_FLAG, Variant(false)), S_OK);
  EXPECT_EQ(control->flag, FALSE);
  ASSERT_EQ(put(control.get(), DISPID_FLAG, Variant(int32_t{5})), S_OK);
  EXPECT_EQ(control->flag, TRUE) << "BOOL members hold 1";
  const Variant flag = get(control.get(), DISPID_FLAG);
  EXPECT_EQ(flag.vt, VT_BOOL);
  EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
}

// Fixed has only a getter. A put fails with DISP_E_EXCEPTION, carrying CTL_E_SETNOTSUPPORTED and a
// description naming the property, and the test frees the strings it received. The refused put
// leaves the control unmodified.
TEST(OleControlDispatch, ReadOnlyPropertyAnswersSetNotSupported) {
  auto control = makeControl();
  EXCEPINFO exception{};
  EXPECT_EQ(invoke(control.get(), DISPID_FIXED, DISPATCH_PROPERTYPUT, {Variant(int32_t{1})}, nullptr, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, CTL_E_SETNOTSUPPORTED);
  ASSERT_NE(exception.bstrDescription, nullptr);
  EXPECT_NE(std::string(exception.bstrDescription).find("Fixed"), std::string::npos);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  EXPECT_EQ(get(control.get(), DISPID_FIXED).lVal, 42);
  EXPECT_FALSE(control->IsModified());
}

// Subtract("10", 3.0) coerces both to VT_I4 and returns 10 - 3 = 7. One argument gives
// DISP_E_BADPARAMCOUNT. With (1, "x"), "x" is declared last and so sits at rgvarg[0], which is why
// argumentError is 0. A put on a method, or any flag on an unknown DISPID, gives
// DISP_E_MEMBERNOTFOUND.
TEST(OleControlDispatch, MethodsTakeArgumentsInDeclaredOrder) {
  auto control = makeControl();
  Variant result;
  ASSERT_EQ(invoke(control.get(), DISPID_SUBTRACT, DISPATCH_METHOD, {Variant("10"), Variant(3.0)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 7);
  EXPECT_EQ(invoke(control.get(), DISPID_SUBTRACT, DISPATCH_METHOD, {Variant(1)}), DISP_E_BADPARAMCOUNT);
  UINT argumentError = 99;
  EXPECT_EQ(invoke(control.get(), DISPID_SUBTRACT, DISPATCH_METHOD, {Variant(1), Variant("x")}, &result,
                   nullptr, &argumentError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argumentError, 0u) << "the second argument travels first";
  EXPECT_EQ(invoke(control.get(), DISPID_SUBTRACT, DISPATCH_PROPERTYPUT, {Variant(1)}), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(invoke(control.get(), 77, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
}

// Only the event IID has a connection point. Each Advise gets its own cookie, and Ping reaches the
// sinks in the order they were advised. A second Unadvise with the same cookie fails, and a sink
// that does not offer IDispatch is refused. A point still held after the control is destroyed
// answers E_UNEXPECTED for its container.
TEST(OleControlEvents, ReachEverySinkInAdviseOrderUntilUnadvised) {
  auto control = makeControl();
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(control->FindConnectionPoint(TEST_DISPATCH_IID, point.put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(control->FindConnectionPoint(TEST_EVENTS_IID, point.put()), S_OK);
  std::vector<std::string> log;
  auto first = ComPtr<RecordingSink>::adopt(new RecordingSink(log, "first"));
  auto second = ComPtr<RecordingSink>::adopt(new RecordingSink(log, "second"));
  DWORD firstCookie = 0;
  DWORD secondCookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(first.get()), &firstCookie), S_OK);
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(second.get()), &secondCookie), S_OK);
  EXPECT_NE(firstCookie, secondCookie);

  ASSERT_EQ(invoke(control.get(), DISPID_PING, DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"first:1,5,five", "second:1,5,five"}));
  ASSERT_EQ(point->Unadvise(firstCookie), S_OK);
  EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
  log.clear();
  invoke(control.get(), DISPID_PING, DISPATCH_METHOD, {});
  EXPECT_EQ(log, (std::vector<std::string>{"second:1,5,five"}));

  ComPtr<IStream> stream;
  CreateStreamOnHGlobal(0, TRUE, stream.put());
  DWORD refused = 0;
  EXPECT_EQ(point->Advise(stream.get(), &refused), CONNECT_E_CANNOTCONNECT);

  control.reset();
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(point->GetConnectionPointContainer(container.put()), E_UNEXPECTED)
      << "a point kept by a host no longer reaches a destroyed control";
}

// A site that answers only the ambient back colour. Every other ambient gives
// DISP_E_MEMBERNOTFOUND, so the control falls back to its own default.
class AmbientSite final : public com::RefCounted<com::Offers<IControlSite, IID_IControlSite>> {
 public:
  HRESULT GetAmbientProperty(DISPID id, VARIANT* value) override {
    if (id != DISPID_AMBIENT_BACKCOLOR) return DISP_E_MEMBERNOTFOUND;
    value->vt = VT_I4;
    value->lVal = 0x00102030;
    return S_OK;
  }

 private:
  ~AmbientSite() = default;
};

// InitNew takes the back colour from the site's ambient but leaves the fore colour at its
// system-colour default, and it leaves the control unmodified. A negative int32 put to BackColor
// is stored bit for bit and read back as VT_UI4. With a window attached, it invalidates with erase
// and marks the control modified.
TEST(OleControlStockProperties, ResetTakesAmbientColoursAndSetsRepaint) {
  auto control = makeControl();
  auto site = ComPtr<AmbientSite>::adopt(new AmbientSite);
  control->SetSite(site.get());
  ASSERT_EQ(control->InitNew(), S_OK);
  EXPECT_EQ(control->GetBackColor(), 0x00102030u) << "the host's ambient back colour";
  EXPECT_EQ(control->GetForeColor(), 0x80000000u | COLOR_WINDOWTEXT) << "no ambient: the system colour";
  EXPECT_FALSE(control->IsModified());

  const HWND window = QuorlinCreateHeadlessWindow(30, 20);
  control->AttachWindow(window);
  ASSERT_EQ(put(control.get(), DISPID_BACKCOLOR, Variant(static_cast<int32_t>(0x80000000u | COLOR_BTNFACE))), S_OK);
  const Variant back = get(control.get(), DISPID_BACKCOLOR);
  EXPECT_EQ(back.vt, VT_UI4);
  EXPECT_EQ(back.ulVal, 0x80000000u | COLOR_BTNFACE) << "a signed colour is taken bit for bit";
  const auto update = platform::findWindow(window)->updateRegion();
  EXPECT_TRUE(update.pending);
  EXPECT_TRUE(update.erase);
  EXPECT_TRUE(control->IsModified());

  // The default paint fills with the back colour and validates the window.
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP surface = CreateCompatibleBitmap(dc, 30, 20);
  const HGDIOBJ previous = SelectObject(dc, surface);
  control->OnPaint(dc);
  // The bottom-right pixel of the 30x20 surface shows the fill covers the whole client area, with
  // the system-colour index resolved through GetSysColor.
  EXPECT_EQ(GetPixel(dc, 29, 19), GetSysColor(COLOR_BTNFACE));
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  SelectObject(dc, previous);
  DeleteObject(surface);
  DeleteDC(dc);
  // Window and site are detached before the window is destroyed, so the control keeps no stale
  // handle.
  control->AttachWindow(0);
  control->SetSite(nullptr);
  DestroyWindow(window);
}

// A 2x1 bitmap, red then blue, is stretched into 4x2, so each source pixel covers a 2x2 block:
// (0,0) and (1,1) are red, (3,1) is blue. The source DC is deleted after the bitmap is selected
// back out. An empty holder has no picture dispatch, and a loaded one hands back the same bitmap
// handle.
TEST(PictureHolder, RendersItsBitmapStretched) {
  const HDC source = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateCompatibleBitmap(source, 2, 1);
  const HGDIOBJ previous = SelectObject(source, bitmap);
  SetPixel(source, 0, 0, RGB(255, 0, 0));
  SetPixel(source, 1, 0, RGB(0, 0, 255));
  SelectObject(source, previous);
  DeleteDC(source);

  CPictureHolder holder;
  EXPECT_FALSE(holder.GetPictureDispatch());
  ASSERT_TRUE(holder.CreateFromBitmap(bitmap));
  EXPECT_EQ(holder.GetBitmap(), bitmap);
  EXPECT_TRUE(holder.GetPictureDispatch());

  const HDC target = CreateCompatibleDC(0);
  const HBITMAP surface = CreateCompatibleBitmap(target, 4, 2);
  const HGDIOBJ old = SelectObject(target, surface);
  holder.Render(target, RECT{0, 0, 4, 2});
  EXPECT_EQ(GetPixel(target, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(target, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(target, 3, 1), RGB(0, 0, 255));
  SelectObject(target, old);
  DeleteObject(surface);
  DeleteDC(target);
  holder.Clear();  // the picture deletes the bitmap; the leak check sees it
}

}  // namespace
}  // namespace quorlin::framework::testing
