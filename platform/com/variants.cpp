// The VARIANT subset: lifetime and conversion between the types the control uses.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/typelib.h"

namespace {

// VT_EMPTY counts as numeric with the value zero, so an empty value converts to 0 or to empty
// text.
bool isNumeric(VARTYPE type) {
  return type == VT_I2 || type == VT_I4 || type == VT_UI4 || type == VT_BOOL || type == VT_R8 ||
         type == VT_EMPTY;
}

double numberOf(const VARIANT& value) {
  switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_UI4: return value.ulVal;
    // VARIANT_TRUE is -1, so true becomes -1.0.
    case VT_BOOL: return value.boolVal;
    case VT_R8: return value.dblVal;
    // Other types give 0; each caller checks isNumeric before calling.
    default: return 0.0;
  }
}

// Only spaces and tabs are trimmed.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

HRESULT parseNumber(std::string_view text, VARTYPE target, double& number) {
  text = trimmed(text);
  // The words true and false are accepted only when the target is VT_BOOL, and they give -1 and 0
  // to match numberOf.
  if (target == VT_BOOL && quorlin::com::sameName(text, "true")) return number = -1.0, S_OK;
  if (target == VT_BOOL && quorlin::com::sameName(text, "false")) return number = 0.0, S_OK;
  // Empty text is refused before strtod runs. The copy gives strtod a string that ends right at
  // the trimmed text.
  if (text.empty() || text.size() > 64) return DISP_E_TYPEMISMATCH;
  const std::string copy(text);
  char* end = nullptr;
  number = std::strtod(copy.c_str(), &end);
  // The whole text must be consumed, so "4x" stops at x and is refused.
  return end == copy.c_str() + copy.size() ? S_OK : DISP_E_TYPEMISMATCH;
}

std::string textOf(const VARIANT& value) {
  switch (value.vt) {
    // Booleans print as True and False.
    case VT_BOOL: return value.boolVal ? "True" : "False";
    case VT_R8: {
      char buffer[32];
      // to_chars with no format gives the shortest text that reads back as the same value, so 0.1
      // prints as 0.1.
      auto written = std::to_chars(buffer, buffer + sizeof buffer, value.dblVal);
      return std::string(buffer, written.ptr);
    }
    case VT_EMPTY: return {};
    // Integers pass through double into int64_t, which holds every VT_I2, VT_I4 and VT_UI4 value
    // exactly; 0x80000005 prints as 2147483653.
    default: return std::to_string(static_cast<int64_t>(numberOf(value)));
  }
}

// A whole number in [low, high], rounding half to even as automation does.
HRESULT toInteger(double number, double low, double high, int64_t& integer) {
  // NaN and the infinities are reported as overflow, not as a type mismatch.
  if (!std::isfinite(number)) return DISP_E_OVERFLOW;
  // nearbyint follows the current rounding mode, which is half to even by default, so 2.5 gives 2
  // and 3.5 gives 4. The bounds are checked after rounding, so 32767.4 fits VT_I2 and 32767.5 does
  // not.
  const double rounded = std::nearbyint(number);
  if (rounded < low || rounded > high) return DISP_E_OVERFLOW;
  integer = static_cast<int64_t>(rounded);
  return S_OK;
}

// vt is set only on success, so after a failure out stays VT_EMPTY and VariantClear frees nothing
// from it.
HRESULT numberInto(double number, VARTYPE type, VARIANT& out) {
  int64_t integer = 0;
  HRESULT result = S_OK;
  switch (type) {
    case VT_I2:
      result = toInteger(number, -32768.0, 32767.0, integer);
      out.iVal = static_cast<int16_t>(integer);
      break;
    case VT_I4:
      result = toInteger(number, -2147483648.0, 2147483647.0, integer);
      out.lVal = static_cast<int32_t>(integer);
      break;
    case VT_UI4:
      result = toInteger(number, 0.0, 4294967295.0, integer);
      out.ulVal = static_cast<uint32_t>(integer);
      break;
    // Any nonzero number is true, and so is NaN, since NaN compares unequal to 0.
    case VT_BOOL: out.boolVal = number != 0.0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: out.dblVal = number; break;
    default: return DISP_E_TYPEMISMATCH;
  }
  if (SUCCEEDED(result)) out.vt = type;
  return result;
}

// Handles a source that holds an interface. Only another interface type is accepted as the target.
// A null object converts to a null of the target type, the same type takes a new reference, and
// any other pair goes through QueryInterface.
HRESULT convertInterface(const VARIANT& source, VARTYPE type, VARIANT& out) {
  if (type != VT_DISPATCH && type != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  IUnknown* object = source.punkVal;
  out.vt = type;
  out.punkVal = nullptr;
  if (!object) return S_OK;
  if (type == source.vt) {
    object->AddRef();
    out.punkVal = object;
    return S_OK;
  }
  return SUCCEEDED(object->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                          reinterpret_cast<void**>(&out.punkVal)))
             ? S_OK
             : DISP_E_TYPEMISMATCH;
}

HRESULT convert(const VARIANT& source, VARTYPE type, VARIANT& out) {
  // Converting to VT_EMPTY succeeds and leaves out empty, so the value is dropped.
  if (type == VT_EMPTY) return S_OK;
  // out has just been initialized, so the clear inside VariantCopy has nothing to free.
  if (source.vt == type) return VariantCopy(&out, &source);
  if (source.vt == VT_DISPATCH || source.vt == VT_UNKNOWN) return convertInterface(source, type, out);
  if (type == VT_BSTR && isNumeric(source.vt)) {
    const std::string text = textOf(source);
    // The length is passed, so the text doesn't need to be NUL-terminated.
    out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!out.bstrVal) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
  }
  double number = 0.0;
  // A BSTR is read by its stored length, so embedded NULs count as part of the text.
  if (source.vt == VT_BSTR) {
    const HRESULT parsed =
        parseNumber(std::string_view(source.bstrVal, SysStringLen(source.bstrVal)), type, number);
    if (FAILED(parsed)) return parsed;
  } else if (isNumeric(source.vt)) {
    number = numberOf(source);
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  // Numbers and parsed text both reach the target type here.
  return numberInto(number, type, out);
}

}  // namespace

extern "C" {

void WINAPI VariantInit(VARIANT* value) {
  if (value) std::memset(value, 0, sizeof *value);
}

// Frees whatever the type tag owns, then zeros the whole VARIANT so that it reads VT_EMPTY.
HRESULT WINAPI VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  switch (value->vt) {
    case VT_BSTR: SysFreeString(value->bstrVal); break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (value->punkVal) value->punkVal->Release();
      break;
    default: break;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANT* destination, const VARIANT* source) {
  if (!destination || !source) return E_INVALIDARG;
  // Copying a value onto itself would clear the source first, so the call returns early.
  if (destination == source) return S_OK;
  // The copy is built before the destination is cleared, so a failed allocation leaves the
  // destination as it was. The new reference is also taken before the old value is released.
  VARIANT copy = *source;
  if (source->vt == VT_BSTR && source->bstrVal) {
    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
    source->punkVal->AddRef();
  }
  VariantClear(destination);
  *destination = copy;
  return S_OK;
}

HRESULT WINAPI VariantChangeType(VARIANT* destination, const VARIANT* source, WORD,
                                 VARTYPE type) {
  if (!destination || !source) return E_INVALIDARG;
  // Converts into a temporary, so a failure leaves the destination as it was. The source may also
  // be the destination, because it is read before the destination is cleared.
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT result = convert(*source, type, converted);
  if (FAILED(result)) {
    VariantClear(&converted);
    return result;
  }
  VariantClear(destination);
  *destination = converted;
  return S_OK;
}

}  // extern "C"

namespace quorlin::com {

// The error message names both types by their numeric VARTYPE.
Variant convertedVariant(const VARIANT& value, VARTYPE type) {
  Variant result;
  const HRESULT status = VariantChangeType(&result, &value, 0, type);
  if (FAILED(status))
    throw std::runtime_error("a value of type " + std::to_string(value.vt) +
                             " does not convert to type " + std::to_string(type));
  return result;
}

}  // namespace quorlin::com
