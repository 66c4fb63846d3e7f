// OleControl: the container of an ActiveX control on a Qt form. It creates
// the control by its ProgID through the registry (registering the control
// module beside the program first when the ProgID is not registered or
// names a module that no longer loads), gives it a site and a window of the
// runtime's Qt backend, loads its design-time properties from the control's
// own persisted form, and hands its events to invokeEvent. A wrapper class
// generated from the control's type library derives from it and reaches
// each property by its DISPID.
//
// While a long load or render runs, the container keeps the program live by
// processing pending events at each Progress event, so that Esc reaches the
// form and can stop it.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "quorlin/platform/oleauto.h"

namespace quorlin::control {
class HostedControl;
struct ControlEvent;
}  // namespace quorlin::control
namespace quorlin::qt {
class ControlWindow;
}  // namespace quorlin::qt

namespace quorlin::demo {

// Where the container looks for the control module to register: the
// runtime's own folder, beside the program's other modules.
std::string controlModuleBesideProgram();

class OleControl : public QWidget {
 public:
  ~OleControl() override;

  // False when the control could not be made; errorString() says why.
  bool hasControl() const { return static_cast<bool>(host_); }
  QString errorString() const { return error_; }
  // Loads design-time properties from the control's property-bag form.
  HRESULT loadPersisted(IPropertyBag* bag);
  quorlin::qt::ControlWindow* controlWindow() const { return window_; }
  IDispatch* controlDispatch() const;

 protected:
  OleControl(const char* progId, const CLSID& expectedClass, QWidget* parent);

  // The property as a VARIANT of `type`; VT_EMPTY when it cannot be read.
  com::Variant getProperty(DISPID id, VARTYPE type) const;
  HRESULT setProperty(DISPID id, const com::Variant& value);
  // Arguments in declared order; the result converted to `resultType`.
  com::Variant invokeMethod(DISPID id, std::vector<com::Variant> arguments, VARTYPE resultType);
  virtual void invokeEvent(DISPID id, const std::vector<com::Variant>& arguments) = 0;

  // Readers of event arguments and property values: 0, false or empty when
  // the value does not convert.
  static int16_t toShort(const VARIANT& value);
  static int32_t toLong(const VARIANT& value);
  static uint32_t toUnsigned(const VARIANT& value);
  static bool toBool(const VARIANT& value);
  static double toDouble(const VARIANT& value);
  static QString toText(const VARIANT& value);
  static com::ComPtr<IDispatch> toDispatch(const VARIANT& value);
  static com::Variant textVariant(const QString& text);

 private:
  bool create(const char* progId, const CLSID& expectedClass);
  void deliver(const control::ControlEvent& event);

  std::unique_ptr<control::HostedControl> host_;
  quorlin::qt::ControlWindow* window_ = nullptr;
  QString error_;
};

}  // namespace quorlin::demo
