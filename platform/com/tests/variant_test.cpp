#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "quorlin/platform/oleauto.h"

namespace {

using quorlin::com::Variant;

// name becomes the instance name; expected is not used when status is a failure.
struct Conversion {
  const char* name;
  Variant source;
  VARTYPE target;
  HRESULT status;
  Variant expected;
};

class VariantConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(VariantConversion, ConvertsOrRefuses) {
  const Conversion& c = GetParam();
  Variant result(int32_t{12345});  // a destination holding a value must be replaced cleanly
  EXPECT_EQ(VariantChangeType(&result, &c.source, 0, c.target), c.status);
  if (FAILED(c.status)) {
    EXPECT_EQ(result.vt, VT_I4) << "a failed conversion leaves the destination alone";
    return;
  }
  ASSERT_EQ(result.vt, c.target);
  if (c.target == VT_BSTR) EXPECT_EQ(result.toString(), c.expected.toString());
  else EXPECT_EQ(result.toDouble(), c.expected.toDouble());
}

// The rounding cases depend on half to even, so 2.5 gives 2 and 3.5 gives 4. UnsignedToText uses a
// value above the signed 32-bit range, which must print as 2147483653 and not as a negative
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantConversion,
    ::testing::Values(
        Conversion{"I4ToI2", Variant(int32_t{-32768}), VT_I2, S_OK, Variant(int16_t{-32768})},
        Conversion{"I4ToI2Overflow", Variant(int32_t{32768}), VT_I2, DISP_E_OVERFLOW, {}},
        Conversion{"HalfRoundsToEvenDown", Variant(2.5), VT_I4, S_OK, Variant(int32_t{2})},
        Conversion{"HalfRoundsToEvenUp", Variant(3.5), VT_I4, S_OK, Variant(int32_t{4})},
        Conversion{"NegativeToUnsigned", Variant(int32_t{-1}), VT_UI4, DISP_E_OVERFLOW, {}},
        Conversion{"NaNToInteger", Variant(std::nan("")), VT_I4, DISP_E_OVERFLOW, {}},
        Conversion{"TrueIsMinusOne", Variant(true), VT_I4, S_OK, Variant(int32_t{-1})},
        Conversion{"NonZeroIsTrue", Variant(int32_t{7}), VT_BOOL, S_OK, Variant(int32_t{-1})},
        Conversion{"TextToNumber", Variant(" 42 "), VT_I4, S_OK, Variant(int32_t{42})},
        Conversion{"TextNotANumber", Variant("4x"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        Conversion{"TextTrue", Variant("TRUE"), VT_BOOL, S_OK, Variant(int32_t{-1})},
        Conversion{"EmptyIsZero", Variant(), VT_I2, S_OK, Variant(int16_t{0})},
        Conversion{"DoubleToText", Variant(0.1), VT_BSTR, S_OK, Variant("0.1")},
        Conversion{"BoolToText", Variant(false), VT_BSTR, S_OK, Variant("False")},
        Conversion{"UnsignedToText", Variant(uint32_t{0x80000005u}), VT_BSTR, S_OK, Variant("2147483653")},
        Conversion{"NullDispatchToInteger", Variant::dispatch(nullptr), VT_I4, DISP_E_TYPEMISMATCH, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Bstr, KeepsItsLengthAndEmbeddedNuls) {
  const char text[] = {'a', '\0', 'b'};
  BSTR s = SysAllocStringLen(text, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(std::memcmp(s, text, 3), 0);
  // The buffer is NUL-terminated after its counted length.
  EXPECT_EQ(s[3], '\0');
  Variant copy = Variant(std::string_view(text, 3));
  EXPECT_EQ(copy.toString(), std::string(text, 3));
  SysFreeString(s);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  // A length this large is refused with null instead of being allocated.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(Variant, CopiesOwnStringsAndClearLeavesEmpty) {
  Variant original("text");
  Variant copy = original;
  // The copy owns a separate string buffer.
  EXPECT_NE(copy.bstrVal, original.bstrVal);
  EXPECT_EQ(copy.toString(), "text");
  Variant moved = std::move(copy);
  // A Variant that has been moved from is left empty.
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(moved.toString(), "text");
  // Text that is not a number makes toInt throw.
  EXPECT_THROW(Variant("x").toInt(), std::runtime_error);
}

}  // namespace
