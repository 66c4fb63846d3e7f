// Conversion between plain control members and automation values.
#include "quorlin/platform/framework.h"

namespace quorlin::framework {

using com::Variant;

Variant variantOf(int16_t value) { return Variant(value); }
Variant variantOf(int32_t value) { return Variant(value); }
Variant variantOf(uint32_t value) { return Variant(value); }
Variant variantOf(double value) { return Variant(value); }
Variant variantOf(const std::string& value) { return Variant(value); }

void assignFrom(const VARIANT& value, int16_t& member) {
  // VARIANT_TRUE is -1, so a boolean is mapped to 1 or 0 explicitly rather than converted.
  member = value.vt == VT_BOOL ? (value.boolVal ? 1 : 0) : Variant(value).converted(VT_I2).iVal;
}

void assignFrom(const VARIANT& value, int32_t& member) {
  // An unsigned value keeps its bits, so 0x80000005 becomes -2147483643 without going through
  // conversion.
  if (value.vt == VT_BOOL) member = value.boolVal ? TRUE : FALSE;
  else if (value.vt == VT_UI4) member = static_cast<int32_t>(value.ulVal);
  else member = Variant(value).converted(VT_I4).lVal;
}

void assignFrom(const VARIANT& value, uint32_t& member) {
  // The reverse reinterpretation, so a colour stored as a negative VT_I4 comes back with its high
  // bit set.
  if (value.vt == VT_I4) member = static_cast<uint32_t>(value.lVal);
  else member = Variant(value).converted(VT_UI4).ulVal;
}

void assignFrom(const VARIANT& value, double& member) {
  member = Variant(value).converted(VT_R8).dblVal;
}

void assignFrom(const VARIANT& value, std::string& member) { member = Variant(value).toString(); }

HRESULT coerceVariant(const VARIANT& value, VARTYPE type, Variant& result) {
  // I4 and UI4 are turned into each other by their bits only, because VariantChangeType reports an
  // overflow for values outside the target range.
  if (type == VT_UI4 && value.vt == VT_I4) {
    result = Variant(static_cast<uint32_t>(value.lVal));
    return S_OK;
  }
  if (type == VT_I4 && value.vt == VT_UI4) {
    result = Variant(static_cast<int32_t>(value.ulVal));
    return S_OK;
  }
  return VariantChangeType(&result, &value, 0, type);
}

}  // namespace quorlin::framework
