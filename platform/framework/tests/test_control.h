// A small control over the framework, with a type library of its own, and
// helpers to drive it through IDispatch as a host does.
#pragma once

#include <string>
#include <vector>

#include "quorlin/platform/framework.h"

namespace quorlin::framework::testing {

// The three GUIDs differ only in their last byte. That is enough for FindConnectionPoint to tell
// the event IID from the dispatch IID.
inline constexpr IID TEST_DISPATCH_IID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr IID TEST_EVENTS_IID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
inline constexpr CLSID TEST_CLSID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};

constexpr DISPID DISPID_COUNT = 1;
constexpr DISPID DISPID_NAME = 2;
constexpr DISPID DISPID_FLAG = 3;
constexpr DISPID DISPID_FIXED = 4;
constexpr DISPID DISPID_SUBTRACT = 10;
constexpr DISPID DISPID_PING = 11;
// Fired shares the value 1 with Count but belongs to the event interface. Sinks see 1 as the
// DISPID.
constexpr DISPID DISPID_FIRED = 1;

// Parameter order sets both the name IDs (a = 0, b = 1) and the order in which Subtract receives
// its arguments.
inline constexpr com::TypeLibParam SUBTRACT_PARAMS[] = {{"a", VT_I4, "long"}, {"b", VT_I4, "long"}};
inline constexpr com::TypeLibParam FIRED_PARAMS[] = {{"value", VT_I2, "short"}, {"label", VT_BSTR, "BSTR"}};
// The declared types drive conversion and range checks on put, such as Count as VT_I2. Fixed is
// declared as a property, but only a getter is registered for it below.
inline constexpr com::TypeLibMember TEST_MEMBERS[] = {
    {DISPID_COUNT, "Count", com::MemberKind::Property, VT_I2, "short", "a count"},
    {DISPID_NAME, "Name", com::MemberKind::Property, VT_BSTR, "BSTR", "a name"},
    {DISPID_FLAG, "Flag", com::MemberKind::Property, VT_BOOL, "BOOL", "a flag"},
    {DISPID_FIXED, "Fixed", com::MemberKind::Property, VT_I4, "long", "read only"},
    {DISPID_BACKCOLOR, "BackColor", com::MemberKind::Property, VT_UI4, "OLE_COLOR", "back"},
    {DISPID_BORDERSTYLE, "BorderStyle", com::MemberKind::Property, VT_I2, "short", "border"},
    {DISPID_FORECOLOR, "ForeColor", com::MemberKind::Property, VT_UI4, "OLE_COLOR", "fore"},
    {DISPID_SUBTRACT, "Subtract", com::MemberKind::Method, VT_I4, "long", "a - b", SUBTRACT_PARAMS},
    {DISPID_PING, "Ping", com::MemberKind::Method, VT_VOID, "void", "fires Fired"},
};
inline constexpr com::TypeLibMember TEST_EVENTS[] = {
    {DISPID_FIRED, "Fired", com::MemberKind::Event, VT_VOID, "void", "fired", FIRED_PARAMS}};
inline constexpr com::TypeLibInterface TEST_DISPATCH{"_DTest", TEST_DISPATCH_IID, "test", TEST_MEMBERS};
inline constexpr com::TypeLibInterface TEST_EVENT_INTERFACE{"_DTestEvents", TEST_EVENTS_IID, "events",
                                                           TEST_EVENTS};
inline constexpr com::TypeLibCoClass TEST_CLASS{"Test", TEST_CLSID, "Test control", &TEST_DISPATCH,
                                                &TEST_EVENT_INTERFACE};

class TestControl final : public COleControl {
 public:
  TestControl() : COleControl(TEST_CLASS) {
    // propertyNotify ties the member to get and put, and the callback runs after each accepted
    // put. Count's callback also counts those calls.
    AddDispatchEntry(propertyNotify(DISPID_COUNT, count, [this] {
      ++countNotified;
      SetModifiedFlag();
    }));
    AddDispatchEntry(propertyNotify(DISPID_NAME, name, [this] { SetModifiedFlag(); }));
    AddDispatchEntry(propertyNotify(DISPID_FLAG, flag, [this] { SetModifiedFlag(); }));
    // A getter with no setter makes the property read-only, answering the constant 42.
    AddDispatchEntry({DISPID_FIXED, [] { return com::Variant(int32_t{42}); }, nullptr, nullptr});
    // The arguments arrive coerced to VT_I4 in declared order, so args[0] is a and the result is a
    // - b.
    AddDispatchEntry({DISPID_SUBTRACT, nullptr, nullptr, [](std::span<const com::Variant> args) {
                        return com::Variant(args[0].lVal - args[1].lVal);
                      }});
    // Fires Fired(5, "five") to every advised sink, then returns an empty Variant.
    AddDispatchEntry({DISPID_PING, nullptr, nullptr, [this](std::span<const com::Variant>) {
                        FireEvent(DISPID_FIRED, {com::Variant(int16_t{5}), com::Variant("five")});
                        return com::Variant();
                      }});
  }

  using COleControl::OnPaint;

  int16_t count = 0;
  std::string name;
  BOOL flag = TRUE;
  int countNotified = 0;

 protected:
  // The call order is the stream and bag order: version, the base's stock properties, then Count,
  // Name and Flag. The last arguments are the values used when a bag lacks the name.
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
  // IDispatch expects rgvarg last-first, so the declared-order arguments are reversed.
  std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = flags == DISPATCH_PROPERTYPUT;
  // A put names its single argument DISPID_PROPERTYPUT. The local put outlives the Invoke call
  // that reads it.
  DISPPARAMS params{lastFirst.data(), isPut ? &put : nullptr, static_cast<UINT>(lastFirst.size()),
                    isPut ? 1u : 0u};
  return target->Invoke(id, IID_NULL, 0, flags, &params, result, exception, argumentError);
}

inline HRESULT put(IDispatch* target, DISPID id, const com::Variant& value) {
  return invoke(target, id, DISPATCH_PROPERTYPUT, {value});
}

// The HRESULT is dropped, so a failed get returns an empty Variant.
inline com::Variant get(IDispatch* target, DISPID id) {
  com::Variant value;
  invoke(target, id, DISPATCH_PROPERTYGET, {}, &value);
  return value;
}

}  // namespace quorlin::framework::testing
