/*
 * Hosts an ActiveX control inside a QWidget. The constructor builds a margin-free layout around a
 * ControlWindow, then create() makes the control by ProgID, registering the module beside the
 * program and retrying once if the first attempt fails. It then checks the class, wraps the
 * control in a HostedControl with the palette's ambient colours and attaches it to the window.
 * Host events reach the subclass's invokeEvent through deliver(). Property reads, writes and
 * method calls go through the control's IDispatch, and each returns an empty Variant or an HRESULT
 * when no control is hosted.
 */
#include "ole_control.h"

#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#include "quorlin/control/host.h"
#include "quorlin/platform/activation.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/qt/control_window.h"

namespace quorlin::demo {
namespace {

using com::ComPtr;
using com::Variant;

using ServerProc = HRESULT(WINAPI*)();

// The event during which the container lets pending input through.
constexpr const char* PROGRESS_EVENT = "Progress";

// Formats an HRESULT as eight zero-padded hex digits, so a result of 1 reads 0x00000001; the cast
// to uint32_t keeps failure codes, which are negative as HRESULT, from printing with a minus sign.
QString hresultText(HRESULT result) {
  return QStringLiteral("0x%1").arg(static_cast<uint32_t>(result), 8, 16, QLatin1Char('0'));
}

// Calls the module's DllRegisterServer.
HRESULT registerModule(const std::string& path) {
  // UniqueModule holds the loaded module only for the length of this call; a path that does not
  // load reports CO_E_DLLNOTFOUND.
  const UniqueModule module(LoadLibraryA(path.c_str()));
  if (!module) return CO_E_DLLNOTFOUND;
  const auto entry = reinterpret_cast<ServerProc>(GetProcAddress(module.get(), "DllRegisterServer"));
  // A module without the DllRegisterServer export yields CO_E_ERRORINDLL instead of a call through
  // a null pointer.
  return entry ? entry() : CO_E_ERRORINDLL;
}

// Two steps, the ProgID resolved to clsid through the registry and then an in-process instance
// asked for IUnknown; the first failure is returned as is.
HRESULT createByProgId(const char* progId, ComPtr<IUnknown>& control, CLSID& clsid) {
  HRESULT result = CLSIDFromProgID(progId, &clsid);
  if (FAILED(result)) return result;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.putVoid());
}

// convertedVariant throws on a conversion it cannot make; this turns the throw into an empty
// Variant, which every caller below reads as "does not convert".
Variant converted(const VARIANT& value, VARTYPE type) {
  try {
    return com::convertedVariant(value, type);
  } catch (const std::exception&) {
    return Variant();
  }
}

}  // namespace

// The path create() registers when the ProgID fails, and the one the tests look for in the
// registry.
std::string controlModuleBesideProgram() { return control::defaultControlModule(); }

// window_ is built and placed before create() so the control can be attached to its handle; focus
// given to this widget passes on to the window's client area.
OleControl::OleControl(const char* progId, const CLSID& expectedClass, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  window_ = new quorlin::qt::ControlWindow(this);
  layout->addWidget(window_);
  setFocusProxy(window_->clientArea());
  // create() can fail after host_ is already set, when attaching to the window fails; resetting
  // here makes hasControl() false for every failure, with error_ saying why.
  if (!create(progId, expectedClass)) host_.reset();
}

// The control lets go of the window before the window goes; its module is
// unloaded once nothing of it is alive.
OleControl::~OleControl() {
  // The host is released explicitly before the unique_ptr drops it, so the control gives up the
  // window while window_ still exists.
  if (host_) host_->release();
  host_.reset();
  // Runs after the last reference is gone, so the control module can be unloaded.
  CoFreeUnusedLibraries();
}

bool OleControl::create(const char* progId, const CLSID& expectedClass) {
  ComPtr<IUnknown> control;
  CLSID clsid{};
  HRESULT made = createByProgId(progId, control, clsid);
  if (FAILED(made)) {
    // Not registered, or registered to a module that is gone: the module
    // beside the program registers itself, and the ProgID is tried again.
    const std::string module = controlModuleBesideProgram();
    const HRESULT registered = registerModule(module);
    if (FAILED(registered)) {
      error_ = QStringLiteral("%1 is not registered and %2 did not register (%3)")
                   .arg(progId, QString::fromStdString(module), hresultText(registered));
      return false;
    }
    // The second attempt's result replaces the first, so a failure here falls through to the error
    // just below.
    made = createByProgId(progId, control, clsid);
  }
  if (FAILED(made)) {
    error_ = QStringLiteral("the control %1 was not created (%2)").arg(progId, hresultText(made));
    return false;
  }
  // A ProgID that resolves to any class other than expectedClass is refused even though the object
  // was made; it is released when control leaves scope.
  if (!(clsid == expectedClass)) {
    error_ = QStringLiteral("%1 names another class than this container's").arg(progId);
    return false;
  }
  control::HostOptions options;
  // The ambient colours come from this widget's palette, Base as back colour and Text as fore
  // colour, packed by RGB into COLORREF values.
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  options.ambientBackColor = RGB(base.red(), base.green(), base.blue());
  options.ambientForeColor = RGB(text.red(), text.green(), text.blue());
  // adopt takes ownership of the control; on failure its result carries an error message instead
  // of a host.
  auto hosted = control::HostedControl::adopt(std::move(control), options);
  if (!hosted) {
    error_ = QString::fromStdString(hosted.error().message);
    return false;
  }
  host_ = std::move(*hosted);
  // The listener captures this; it is set only once host_ holds the control, and the destructor
  // releases the host before the widget goes.
  host_->setEventListener(
      [this](const control::ControlEvent& event) { deliver(event); });
  // On this failure host_ is already set; the constructor resets it.
  if (!host_->attachToWindow(window_->handle())) {
    error_ = QStringLiteral("the control did not take its window");
    return false;
  }
  return true;
}

void OleControl::deliver(const control::ControlEvent& event) {
  // invokeEvent may run handlers that delete this widget; the QPointer goes null then, and
  // processEvents is skipped rather than run on a dead object.
  const QPointer<OleControl> alive(this);
  invokeEvent(event.id, event.arguments);
  // The program stays live during a long load or render: Esc can stop it.
  if (alive && event.name == PROGRESS_EVENT) QCoreApplication::processEvents();
}

HRESULT OleControl::loadPersisted(IPropertyBag* bag) {
  // E_UNEXPECTED when create() failed, so a form may call this whatever hasControl() says.
  if (!host_) return E_UNEXPECTED;
  const HRESULT loaded = host_->loadFromBag(bag);
  // The extent follows the component's size, whatever the form stored.
  host_->attachToWindow(window_->handle());
  // The load's own result is returned, not that of the re-attach above.
  return loaded;
}

IDispatch* OleControl::controlDispatch() const { return host_ ? host_->dispatch() : nullptr; }

Variant OleControl::getProperty(DISPID id, VARTYPE type) const {
  IDispatch* dispatch = controlDispatch();
  if (!dispatch) return Variant();
  // A property get passes no arguments, so every DISPPARAMS field is null or zero.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant value;
  if (FAILED(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)))
    return Variant();
  // VT_EMPTY as type means no conversion: the value comes back as the control gave it; any failed
  // Invoke also reads as VT_EMPTY.
  return type == VT_EMPTY ? value : converted(value, type);
}

HRESULT OleControl::setProperty(DISPID id, const Variant& value) {
  IDispatch* dispatch = controlDispatch();
  if (!dispatch) return E_UNEXPECTED;
  VARIANT argument = value;
  // A property put must pass its single argument as the named argument DISPID_PROPERTYPUT, hence
  // one named DISPID alongside one argument.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&argument, &named, 1, 1};
  return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

Variant OleControl::invokeMethod(DISPID id, std::vector<Variant> arguments, VARTYPE resultType) {
  IDispatch* dispatch = controlDispatch();
  if (!dispatch) return Variant();
  // IDispatch expects rgvarg last argument first, so declared order is reversed: for arguments (a,
  // b, c), rgvarg holds c, b, a.
  std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
  DISPPARAMS params{lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
  Variant result;
  if (FAILED(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr)))
    return Variant();
  return resultType == VT_EMPTY ? result : converted(result, resultType);
}

// converted() yields VT_EMPTY when the conversion fails, so the vt check turns that into 0; the
// readers below keep the same pattern.
int16_t OleControl::toShort(const VARIANT& value) {
  const Variant read = converted(value, VT_I2);
  return read.vt == VT_I2 ? read.iVal : 0;
}
int32_t OleControl::toLong(const VARIANT& value) {
  const Variant read = converted(value, VT_I4);
  return read.vt == VT_I4 ? read.lVal : 0;
}
uint32_t OleControl::toUnsigned(const VARIANT& value) {
  const Variant read = converted(value, VT_UI4);
  return read.vt == VT_UI4 ? read.ulVal : 0;
}
bool OleControl::toBool(const VARIANT& value) {
  const Variant read = converted(value, VT_BOOL);
  // Any boolVal other than VARIANT_FALSE counts as true, not only VARIANT_TRUE.
  return read.vt == VT_BOOL && read.boolVal != VARIANT_FALSE;
}
double OleControl::toDouble(const VARIANT& value) {
  const Variant read = converted(value, VT_R8);
  return read.vt == VT_R8 ? read.dblVal : 0.0;
}
QString OleControl::toText(const VARIANT& value) {
  const Variant read = converted(value, VT_BSTR);
  // A null BSTR gives an empty QString; the length comes from SysStringLen, not from a terminator.
  return read.vt == VT_BSTR && read.bstrVal ? QString::fromUtf8(read.bstrVal, SysStringLen(read.bstrVal)) : QString();
}
ComPtr<IDispatch> OleControl::toDispatch(const VARIANT& value) {
  // No conversion is tried here: only a VT_DISPATCH with a non-null pointer gives an interface,
  // wrapped by ComPtr::share; anything else gives null.
  return value.vt == VT_DISPATCH && value.pdispVal ? ComPtr<IDispatch>::share(value.pdispVal) : nullptr;
}
// toStdString encodes UTF-8, the encoding toText reads back with fromUtf8.
Variant OleControl::textVariant(const QString& text) { return Variant(text.toStdString()); }

}  // namespace quorlin::demo
