// A small control over the framework, with a type library of its own, and
// helpers to drive it through IDispatch as a host does.
#pragma once

#include <string>
#include <vector>

#include "quorlin/platform/framework.h"

namespace quorlin::framework::testing {

inline constexpr IID kTestDispatchIid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr IID kTestEventsIid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
inline constexpr CLSID kTestClsid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};

constexpr DISPID kCount = 1;
constexpr DISPID kName = 2;
constexpr DISPID kFlag = 3;
constexpr DISPID kFixed = 4;
constexpr DISPID kSubtract = 10;
constexpr DISPID kPing = 11;
constexpr DISPID kFired = 1;

inline constexpr com::TypeLibParam kSubtractParams[] = {{"a", VT_I4, "long"}, {"b", VT_I4, "long"}};
inline constexpr com::TypeLibParam kFiredParams[] = {{"value", VT_I2, "short"}, {"label", VT_BSTR, "BSTR"}};
inline constexpr com::TypeLibMember kTestMembers[] = {
    {kCount, "Count", com::MemberKind::Property, VT_I2, "short", "a count"},
    {kName, "Name", com::MemberKind::Property, VT_BSTR, "BSTR", "a name"},
    {kFlag, "Flag", com::MemberKind::Property, VT_BOOL, "BOOL", "a flag"},
    {kFixed, "Fixed", com::MemberKind::Property, VT_I4, "long", "read only"},
    {DISPID_BACKCOLOR, "BackColor", com::MemberKind::Property, VT_UI4, "OLE_COLOR", "back"},
    {DISPID_BORDERSTYLE, "BorderStyle", com::MemberKind::Property, VT_I2, "short", "border"},
    {DISPID_FORECOLOR, "ForeColor", com::MemberKind::Property, VT_UI4, "OLE_COLOR", "fore"},
    {kSubtract, "Subtract", com::MemberKind::Method, VT_I4, "long", "a - b", kSubtractParams},
    {kPing, "Ping", com::MemberKind::Method, VT_VOID, "void", "fires Fired"},
};
inline constexpr com::TypeLibMember kTestEvents[] = {
    {kFired, "Fired", com::MemberKind::Event, VT_VOID, "void", "fired", kFiredParams}};
inline constexpr com::TypeLibInterface kTestDispatch{"_DTest", kTestDispatchIid, "test", kTestMembers};
inline constexpr com::TypeLibInterface kTestEventInterface{"_DTestEvents", kTestEventsIid, "events",
                                                           kTestEvents};
inline constexpr com::TypeLibCoClass kTestClass{"Test", kTestClsid, "Test control", &kTestDispatch,
                                                &kTestEventInterface};

class TestControl final : public COleControl {
 public:
  TestControl() : COleControl(kTestClass) {
    AddDispatchEntry(propertyNotify(kCount, count, [this] {
      ++countNotified;
      SetModifiedFlag();
    }));
    AddDispatchEntry(propertyNotify(kName, name, [this] { SetModifiedFlag(); }));
    AddDispatchEntry(propertyNotify(kFlag, flag, [this] { SetModifiedFlag(); }));
    AddDispatchEntry({kFixed, [] { return com::Variant(int32_t{42}); }, nullptr, nullptr});
    AddDispatchEntry({kSubtract, nullptr, nullptr, [](std::span<const com::Variant> args) {
                        return com::Variant(args[0].lVal - args[1].lVal);
                      }});
    AddDispatchEntry({kPing, nullptr, nullptr, [this](std::span<const com::Variant>) {
                        FireEvent(kFired, {com::Variant(int16_t{5}), com::Variant("five")});
                        return com::Variant();
                      }});
  }

  using COleControl::OnPaint;

  int16_t count = 0;
  std::string name;
  BOOL flag = TRUE;
  int countNotified = 0;

 protected:
  void DoPropExchange(CPropExchange& px) override {
    ExchangeVersion(px, 0x00020001);
    COleControl::DoPropExchange(px);
    PX_Short(px, "Count", count, 0);
    PX_String(px, "Name", name, "");
    PX_Bool(px, "Flag", flag, TRUE);
  }
};

// Invokes through IDispatch; arguments in declared order.
inline HRESULT invoke(IDispatch* target, DISPID id, WORD flags, std::vector<com::Variant> arguments,
                      com::Variant* result = nullptr, EXCEPINFO* exception = nullptr,
                      UINT* argumentError = nullptr) {
  std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{lastFirst.data(), isPut ? &put : nullptr, static_cast<UINT>(lastFirst.size()),
                    isPut ? 1u : 0u};
  return target->Invoke(id, IID_NULL, 0, flags, &params, result, exception, argumentError);
}

inline HRESULT put(IDispatch* target, DISPID id, const com::Variant& value) {
  return invoke(target, id, DISPATCH_PROPERTYPUT, {value});
}

inline com::Variant get(IDispatch* target, DISPID id) {
  com::Variant value;
  invoke(target, id, DISPATCH_PROPERTYGET, {}, &value);
  return value;
}

}  // namespace quorlin::framework::testing
