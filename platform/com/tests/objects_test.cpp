// Property bags, picture objects and OLE colour translation.
#include <gtest/gtest.h>

#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/user.h"

namespace {

using quorlin::com::ComPtr;
using quorlin::com::MemoryPropertyBag;
using quorlin::com::Variant;

// A second write under "count" replaces the value stored as "Count", keeping the first spelling
// and the order of writing.
TEST(PropertyBag, KeepsWriteOrderAndConvertsOnRead) {
  auto bag = MemoryPropertyBag::create();
  Variant number(int32_t{7});
  Variant text("3.5");
  ASSERT_EQ(bag->Write("Count", &number), S_OK);
  ASSERT_EQ(bag->Write("Scale", &text), S_OK);
  Variant replaced(int32_t{8});
  ASSERT_EQ(bag->Write("count", &replaced), S_OK) << "names ignore case";
  EXPECT_EQ(bag->names(), (std::vector<std::string>{"Count", "Scale"}));

  // Setting vt before a read asks for a conversion; here the text "3.5" becomes a double.
  Variant asDouble;
  asDouble.vt = VT_R8;
  ASSERT_EQ(bag->Read("SCALE", &asDouble, nullptr), S_OK);
  EXPECT_EQ(asDouble.vt, VT_R8);
  EXPECT_EQ(asDouble.dblVal, 3.5);
  // A read with VT_EMPTY returns the value in its stored type.
  Variant asStored;
  ASSERT_EQ(bag->Read("Count", &asStored, nullptr), S_OK);
  EXPECT_EQ(asStored.vt, VT_I4);
  EXPECT_EQ(asStored.lVal, 8);
  Variant missing;
  EXPECT_EQ(bag->Read("Nothing", &missing, nullptr), E_INVALIDARG);
  Variant wrongType;
  wrongType.vt = VT_I4;
  EXPECT_EQ(bag->Read("Scale", &wrongType, nullptr), S_OK) << "3.5 rounds to 4";
  EXPECT_EQ(wrongType.lVal, 4);
}

// The memory DC is only needed to create the bitmap and is deleted at once.
HBITMAP makeBitmap(int width, int height) {
  const HDC screen = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  DeleteDC(screen);
  return bitmap;
}

// A 96 by 48 pixel bitmap measures 2540 by 1270 HIMETRIC.
TEST(Picture, OwnsItsBitmapOnlyWhenAsked) {
  const size_t before = QuorlinLiveGdiObjects();
  const HBITMAP owned = makeBitmap(96, 48);
  ComPtr<IPicture> picture;
  PICTDESC description{sizeof(PICTDESC), PICTYPE_BITMAP, owned, 0};
  ASSERT_EQ(OleCreatePictureIndirect(&description, IID_IPicture, TRUE, picture.putVoid()), S_OK);
  LONG width = 0;
  LONG height = 0;
  picture->get_Width(&width);
  picture->get_Height(&height);
  EXPECT_EQ(width, 2540) << "96 pixels are one inch";
  EXPECT_EQ(height, 1270);

  // The picture also answers IID_IPictureDisp, and its dispatch interface finds "Handle" when
  // asked for "handle".
  auto dispatch = picture.query<IDispatch>(IID_IPictureDisp);
  ASSERT_TRUE(dispatch);
  const char* names[] = {"handle"};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant handle;
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &handle, nullptr, nullptr), S_OK);
  EXPECT_EQ(static_cast<HBITMAP>(handle.lVal), owned);
  // Both interfaces share one count, so the bitmap goes only after both are released.
  picture.reset();
  dispatch.reset();
  EXPECT_EQ(QuorlinLiveGdiObjects(), before) << "the last release deletes an owned bitmap";

  const HBITMAP kept = makeBitmap(4, 4);
  description.hbitmap = kept;
  ASSERT_EQ(OleCreatePictureIndirect(&description, IID_IPicture, FALSE, picture.putVoid()), S_OK);
  picture.reset();
  // DeleteObject succeeding here proves the bitmap still existed after the picture was released.
  EXPECT_EQ(DeleteObject(kept), TRUE) << "a borrowed bitmap stays with its owner";

  const HBITMAP refused = makeBitmap(4, 4);
  description.hbitmap = refused;
  // The picture offers no IStream, so creation fails, and ownership was never taken.
  EXPECT_EQ(OleCreatePictureIndirect(&description, IID_IStream, TRUE, picture.putVoid()), E_NOINTERFACE);
  EXPECT_EQ(DeleteObject(refused), TRUE) << "a failed creation leaves the bitmap with the caller";
}

struct ColourCase {
  OLE_COLOR colour;
  HRESULT status;
  COLORREF expected;
};

// The top byte picks the case: 0, 1 and 2 pass through unchanged, 0x80 looks the low bits up as a
// system colour, and any other top byte is refused. Index 31 is past the system colour count.
TEST(OleColour, TranslatesRgbSystemAndPaletteColours) {
  const ColourCase cases[] = {
      {0x00123456u, S_OK, 0x00123456u},
      {0x80000000u | COLOR_WINDOW, S_OK, RGB(255, 255, 255)},
      {0x80000000u | COLOR_WINDOWTEXT, S_OK, RGB(0, 0, 0)},
      {0x80000000u | COLOR_BTNFACE, S_OK, GetSysColor(COLOR_BTNFACE)},
      {0x80000000u | 31, E_INVALIDARG, 0},
      {0x01000002u, S_OK, 0x01000002u},
      {0x02112233u, S_OK, 0x02112233u},
      {0x03000000u, E_INVALIDARG, 0},
  };
  for (const ColourCase& c : cases) {
    // A sentinel value, so a result that was never written would show up.
    COLORREF result = 0xABCDEF;
    EXPECT_EQ(OleTranslateColor(c.colour, 0, &result), c.status) << std::hex << c.colour;
    if (c.status == S_OK) {
      EXPECT_EQ(result, c.expected) << std::hex << c.colour;
    }
  }
}

}  // namespace
