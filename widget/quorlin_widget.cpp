/*
 * Wraps the hosted control as a QWidget. The constructor builds a ControlWindow in a margin-free
 * layout, creates the control through HostedControl::create and attaches it to the window's
 * handle; the automation properties then go through get and put, which convert between QVariant
 * and the control's Variant by name. The control's events arrive in onControlEvent and become Qt
 * signals. Two widget-side options share the viewer interface: the lens, fed pointer moves by the
 * event filter on the client area, and the kept view, captured by keepViewAfterLoad before an
 * rView and restored at ViewComplete when the page size matches.
 */
#include "quorlin/widget/quorlin_widget.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "bitmap_image.h"
#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/control/viewer.h"
#include "quorlin/qt/control_window.h"
#include "quorlin_lens.h"

using quorlin::com::ComPtr;
using quorlin::com::Variant;
using quorlin::control::ControlEvent;
using quorlin::control::HostedControl;

namespace {

// The high bit of an OLE colour marks a system colour, whose low byte indexes GetSysColor.
constexpr uint32_t SYSTEM_COLOUR_FLAG = 0x80000000u;

// Chooses the Variant by the QVariant's type; ints, enums and any other type travel as 32-bit
// ints.
Variant variantOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool: return Variant(value.toBool());
    case QMetaType::Double: return Variant(value.toDouble());
    case QMetaType::QString: return Variant(value.toString().toStdString());
    case QMetaType::QColor: {
      const QColor colour = value.value<QColor>();
      // Packed as COLORREF with red in the low byte: QColor(10, 20, 30) becomes 0x001E140A.
      return Variant(static_cast<uint32_t>(RGB(colour.red(), colour.green(), colour.blue())));
    }
    default: return Variant(static_cast<int32_t>(value.toInt()));
  }
}

QVariant qtValueOf(const Variant& value) {
  switch (value.vt) {
    case VT_BSTR: return QString::fromStdString(value.toString());
    case VT_BOOL: return value.toBool();
    case VT_R8: return value.toDouble();
    // Kept unsigned so a colour with the high bit set reaches colourOf intact.
    case VT_UI4: return static_cast<uint>(value.ulVal);
    default: return value.toInt();
  }
}

// An OLE colour as the colour it shows: system colours from the runtime's table.
QColor colourOf(uint32_t colour) {
  // For example 0x80000005 reads system colour 5, while a plain 0x00FF0000 is taken as is, as
  // blue.
  const COLORREF rgb = (colour & SYSTEM_COLOUR_FLAG) ? GetSysColor(static_cast<int>(colour & 0xFF)) : colour;
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Null without a control, or when the control does not answer IQuorlinViewer; each caller here
// copes with null.
ComPtr<IQuorlinViewer> viewerOf(HostedControl* host) {
  if (!host || !host->dispatch()) return nullptr;
  return ComPtr<IDispatch>::share(host->dispatch()).query<IQuorlinViewer>(IID_IQuorlinViewer);
}

}  // namespace

QuorlinWidget::QuorlinWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  window_ = new quorlin::qt::ControlWindow(this);
  layout->addWidget(window_);
  // Focus given to the widget lands on the client area.
  setFocusProxy(window_->clientArea());
  quorlin::control::HostOptions options;
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  // The control's ambient colours come from the palette, so it starts in the host's colours.
  options.ambientBackColor = RGB(base.red(), base.green(), base.blue());
  options.ambientForeColor = RGB(text.red(), text.green(), text.blue());
  auto hosted = HostedControl::create(options);
  // Without a control the widget stays an empty window: put fails, get returns an empty QVariant,
  // and no event filter or listener is installed.
  if (!hosted) {
    error_ = QString::fromStdString(hosted.error().message);
    return;
  }
  host_ = std::move(*hosted);
  // The listener captures this; host_ is owned by the widget and released in the destructor, so it
  // does not outlive the widget.
  host_->setEventListener([this](const ControlEvent& event) { onControlEvent(event); });
  host_->attachToWindow(window_->handle());
  window_->clientArea()->installEventFilter(this);
}

// The control lets go of the window before the window goes.
QuorlinWidget::~QuorlinWidget() {
  // The lens goes first: it holds a raw pointer to the control's viewer interface.
  delete lens_;
  lens_ = nullptr;
  if (host_) host_->release();
  host_.reset();
}

IDispatch* QuorlinWidget::controlDispatch() const { return host_ ? host_->dispatch() : nullptr; }

void QuorlinWidget::resizeClientArea(QSize size) {
  window_->resizeClientArea(size);
  // With zero margins the layout gives the window the whole widget, so resizing the widget to the
  // window's size keeps the client area at `size`.
  resize(window_->size());
}

bool QuorlinWidget::put(const char* name, const QVariant& value) {
  // True only with a control and a succeeded HRESULT; the setters raise their notify signal just
  // then.
  return host_ && SUCCEEDED(host_->put(name, variantOf(value)));
}

QVariant QuorlinWidget::get(const char* name) const {
  Variant value;
  // An invalid QVariant reads as 0, false or an empty string in the getters.
  if (!host_ || FAILED(host_->get(name, value))) return {};
  return qtValueOf(value);
}

void QuorlinWidget::onControlEvent(const ControlEvent& event) {
  // A missing argument reads as 0: a ClickIn carrying only two arguments reports y as 0.
  const auto argument = [&event](size_t i) { return i < event.arguments.size() ? event.arguments[i].toInt() : 0; };
  switch (event.id) {
    case quorlin::control::EVENT_CLICK_IN: emit ClickIn(argument(0), argument(1), argument(2)); break;
    case quorlin::control::EVENT_CLICK_OUT: emit ClickOut(argument(0), argument(1), argument(2)); break;
    case quorlin::control::EVENT_PROGRESS: {
      // A slot on Progress may delete the widget; the QPointer keeps processEvents from running on
      // its behalf then.
      const QPointer<QuorlinWidget> alive(this);
      emit Progress(argument(0));
      // The window stays live during a long load or render: Esc can stop it.
      if (alive) QCoreApplication::processEvents();
      break;
    }
    case quorlin::control::EVENT_VIEW_COMPLETE: {
      const QPointer<QuorlinWidget> alive(this);
      emit ViewComplete(argument(0));
      // A ViewComplete slot may have deleted the widget; no member is touched after that.
      if (!alive) return;
      emit BmpChanged();
      emit hDCChanged();
      // Restored only for an exact match of page width and height: a 3000 x 2200 page after
      // another 3000 x 2200 one gets the old zoom and origin, a 2500 x 2200 one keeps its own
      // first view. pending is cleared either way, so a capture applies to one load only.
      if (keptView_.pending) {
        keptView_.pending = false;
        auto viewer = viewerOf(host_.get());
        ViewerViewState now{};
        if (viewer && SUCCEEDED(viewer->GetViewState(&now)) && now.pageWidth == keptView_.pageWidth &&
            now.pageHeight == keptView_.pageHeight) {
          const ViewerViewState kept{keptView_.zoom, keptView_.originX, keptView_.originY, now.pageWidth,
                                     now.pageHeight};
          viewer->SetViewState(&kept);
        }
      }
      // The page under a visible lens changed, so it draws again.
      if (lens_ && lens_->isVisible()) lens_->refresh();
      break;
    }
    default: break;
  }
}

void QuorlinWidget::keepViewAfterLoad() {
  // Cleared first, so a disabled option or a failed read leaves no view from an earlier rView.
  keptView_.pending = false;
  auto viewer = viewerOf(host_.get());
  ViewerViewState state{};
  if (!keepViewOnSameSize_ || !viewer || FAILED(viewer->GetViewState(&state))) return;
  // The page size is kept with the view so that ViewComplete can compare it.
  keptView_ = KeptView{true, state.zoom, state.originX, state.originY, state.pageWidth, state.pageHeight};
}

bool QuorlinWidget::eventFilter(QObject* watched, QEvent* event) {
  // Only pointer moves and leaving matter, and only while the lens exists.
  if (lens_ && watched == window_->clientArea()) {
    if (event->type() == QEvent::MouseMove)
      lens_->follow(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
      lens_->hide();
  }
  // The base filter lets the event through, so the control still sees the moves.
  return QWidget::eventFilter(watched, event);
}

bool QuorlinWidget::Magnifier() const { return lens_ != nullptr; }

void QuorlinWidget::setMagnifier(bool value) {
  if (value && !lens_) {
    auto viewer = viewerOf(host_.get());
    // The lens keeps only the raw pointer once this ComPtr goes; it may be null, in which case
    // draw gets E_FAIL and hides the lens.
    lens_ = new QuorlinLens(window_->clientArea(), viewer.get());
    const QPoint pointer = window_->clientArea()->mapFromGlobal(QCursor::pos());
    // A pointer already over the client area shows the lens at once instead of at the next move.
    if (window_->clientArea()->rect().contains(pointer)) lens_->follow(pointer);
  } else if (!value) {
    delete lens_;
    lens_ = nullptr;
  }
  // Emitted on each call, even when nothing changed.
  emit MagnifierChanged();
}

bool QuorlinWidget::KeepViewOnSameSize() const { return keepViewOnSameSize_; }

void QuorlinWidget::setKeepViewOnSameSize(bool value) {
  keepViewOnSameSize_ = value;
  emit KeepViewOnSameSizeChanged();
}

QImage QuorlinWidget::Bmp() const {
  Variant picture;
  // Bmp comes from the control as a dispatch pointer to a picture; any other value gives a null
  // image.
  if (!host_ || FAILED(host_->get("Bmp", picture)) || picture.vt != VT_DISPATCH || !picture.pdispVal) return {};
  ComPtr<IPicture> held;
  OLE_HANDLE bitmap = 0;
  if (FAILED(picture.pdispVal->QueryInterface(IID_IPicture, held.putVoid())) || FAILED(held->get_Handle(&bitmap)))
    return {};
  // Only the handle's pixels are copied; nothing here deletes the bitmap, unlike the lens's
  // drawing.
  return quorlin::widget::imageOfBitmap(static_cast<HBITMAP>(bitmap));
}

int QuorlinWidget::hDC() const { return get("hDC").toInt(); }

int QuorlinWidget::GetNumPages() {
  Variant pages;
  // 0 without a control or when the call fails.
  return host_ && SUCCEEDED(host_->call("GetNumPages", {}, &pages)) ? pages.toInt() : 0;
}

void QuorlinWidget::FilterList() {
  if (host_) host_->call("FilterList");
}

void QuorlinWidget::AbortOperation() {
  if (host_) host_->call("AbortOperation");
}

void QuorlinWidget::AboutBox() {
  if (host_) host_->call("AboutBox");
}

// ---- the automation properties ----

QuorlinWidget::ViewAction QuorlinWidget::Action() const { return static_cast<ViewAction>(get("Action").toInt()); }
// An rView with KeepViewOnSameSize on remembers the view it replaces.
void QuorlinWidget::setAction(ViewAction value) {
  if (value == rView) keepViewAfterLoad();
  // The view is captured before the put, while the old document is still shown.
  if (put("Action", static_cast<int>(value))) emit ActionChanged();
}
int QuorlinWidget::DitherAllPictures() const { return get("DitherAllPictures").toInt(); }
void QuorlinWidget::setDitherAllPictures(int value) {
  if (put("DitherAllPictures", value)) emit DitherAllPicturesChanged();
}
QString QuorlinWidget::FileName() const { return get("FileName").toString(); }
void QuorlinWidget::setFileName(const QString& value) {
  if (put("FileName", value)) emit FileNameChanged();
}
bool QuorlinWidget::FillPolygons() const { return get("FillPolygons").toBool(); }
void QuorlinWidget::setFillPolygons(bool value) {
  if (put("FillPolygons", value)) emit FillPolygonsChanged();
}
QString QuorlinWidget::FilterPath() const { return get("FilterPath").toString(); }
void QuorlinWidget::setFilterPath(const QString& value) {
  if (put("FilterPath", value)) emit FilterPathChanged();
}
bool QuorlinWidget::InternetEnable() const { return get("InternetEnable").toBool(); }
void QuorlinWidget::setInternetEnable(bool value) {
  if (put("InternetEnable", value)) emit InternetEnableChanged();
}
bool QuorlinWidget::KeepVectorColors() const { return get("KeepVectorColors").toBool(); }
void QuorlinWidget::setKeepVectorColors(bool value) {
  if (put("KeepVectorColors", value)) emit KeepVectorColorsChanged();
}
bool QuorlinWidget::Monochrome() const { return get("Monochrome").toBool(); }
void QuorlinWidget::setMonochrome(bool value) {
  if (put("Monochrome", value)) emit MonochromeChanged();
}
bool QuorlinWidget::NoWarningBoxes() const { return get("NoWarningBoxes").toBool(); }
void QuorlinWidget::setNoWarningBoxes(bool value) {
  if (put("NoWarningBoxes", value)) emit NoWarningBoxesChanged();
}
int QuorlinWidget::PageNumber() const { return get("PageNumber").toInt(); }
void QuorlinWidget::setPageNumber(int value) {
  if (put("PageNumber", value)) emit PageNumberChanged();
}
QuorlinWidget::RasterScaleMode QuorlinWidget::RasterScale() const { return static_cast<RasterScaleMode>(get("RasterScale").toInt()); }
void QuorlinWidget::setRasterScale(RasterScaleMode value) {
  if (put("RasterScale", static_cast<int>(value))) emit RasterScaleChanged();
}
bool QuorlinWidget::ShowScrollBars() const { return get("ShowScrollBars").toBool(); }
void QuorlinWidget::setShowScrollBars(bool value) {
  if (put("ShowScrollBars", value)) emit ShowScrollBarsChanged();
}
bool QuorlinWidget::UsePrinterDialogBox() const { return get("UsePrinterDialogBox").toBool(); }
void QuorlinWidget::setUsePrinterDialogBox(bool value) {
  if (put("UsePrinterDialogBox", value)) emit UsePrinterDialogBoxChanged();
}
int QuorlinWidget::ViewFlag() const { return get("ViewFlag").toInt(); }
void QuorlinWidget::setViewFlag(int value) {
  if (put("ViewFlag", value)) emit ViewFlagChanged();
}
double QuorlinWidget::ViewRotation() const { return get("ViewRotation").toDouble(); }
void QuorlinWidget::setViewRotation(double value) {
  if (put("ViewRotation", value)) emit ViewRotationChanged();
}
double QuorlinWidget::ZoomLeft() const { return get("ZoomLeft").toDouble(); }
void QuorlinWidget::setZoomLeft(double value) {
  if (put("ZoomLeft", value)) emit ZoomLeftChanged();
}
double QuorlinWidget::ZoomTop() const { return get("ZoomTop").toDouble(); }
void QuorlinWidget::setZoomTop(double value) {
  if (put("ZoomTop", value)) emit ZoomTopChanged();
}
int QuorlinWidget::x1() const { return get("x1").toInt(); }
void QuorlinWidget::setX1(int value) {
  if (put("x1", value)) emit x1Changed();
}
int QuorlinWidget::x2() const { return get("x2").toInt(); }
void QuorlinWidget::setX2(int value) {
  if (put("x2", value)) emit x2Changed();
}
int QuorlinWidget::y1() const { return get("y1").toInt(); }
void QuorlinWidget::setY1(int value) {
  if (put("y1", value)) emit y1Changed();
}
int QuorlinWidget::y2() const { return get("y2").toInt(); }
void QuorlinWidget::setY2(int value) {
  if (put("y2", value)) emit y2Changed();
}
bool QuorlinWidget::FilterSetupEnable() const { return get("FilterSetupEnable").toBool(); }
void QuorlinWidget::setFilterSetupEnable(bool value) {
  if (put("FilterSetupEnable", value)) emit FilterSetupEnableChanged();
}
bool QuorlinWidget::EnableContextMenu() const { return get("EnableContextMenu").toBool(); }
void QuorlinWidget::setEnableContextMenu(bool value) {
  if (put("EnableContextMenu", value)) emit EnableContextMenuChanged();
}
QuorlinWidget::QuickViewKind QuorlinWidget::QuickViewType() const { return static_cast<QuickViewKind>(get("QuickViewType").toInt()); }
void QuorlinWidget::setQuickViewType(QuickViewKind value) {
  if (put("QuickViewType", static_cast<int>(value))) emit QuickViewTypeChanged();
}
int QuorlinWidget::QVWidth() const { return get("QVWidth").toInt(); }
void QuorlinWidget::setQVWidth(int value) {
  if (put("QVWidth", value)) emit QVWidthChanged();
}
int QuorlinWidget::QVHeight() const { return get("QVHeight").toInt(); }
void QuorlinWidget::setQVHeight(int value) {
  if (put("QVHeight", value)) emit QVHeightChanged();
}
bool QuorlinWidget::QVMono() const { return get("QVMono").toBool(); }
void QuorlinWidget::setQVMono(bool value) {
  if (put("QVMono", value)) emit QVMonoChanged();
}
// Read through colourOf, so a system colour comes back as its current RGB; writing QColor(10, 20,
// 30) reads back as the same colour.
QColor QuorlinWidget::BackColor() const { return colourOf(get("BackColor").toUInt()); }
void QuorlinWidget::setBackColor(const QColor& value) {
  if (put("BackColor", QVariant::fromValue(value))) emit BackColorChanged();
}
int QuorlinWidget::BorderStyle() const { return get("BorderStyle").toInt(); }
void QuorlinWidget::setBorderStyle(int value) {
  if (put("BorderStyle", value)) emit BorderStyleChanged();
}
QColor QuorlinWidget::ForeColor() const { return colourOf(get("ForeColor").toUInt()); }
void QuorlinWidget::setForeColor(const QColor& value) {
  if (put("ForeColor", QVariant::fromValue(value))) emit ForeColorChanged();
}
