// QuorlinWidget: the viewer control as a QWidget for Qt hosts. It creates the
// control through the control module's class factory, shows it in a window
// of the runtime's Qt backend, and speaks Qt: a property with a NOTIFY signal
// for each automation property (raised by every write through the widget,
// as the control runs a property's notify operation on every set), slots
// for the methods, and signals for the events. While a long load or render
// runs, the widget keeps the window live by processing pending events at
// each Progress event, so the user can press Esc to stop it.
//
// Two options beyond the control: a magnifier (a lens of 300 pixels at 3x
// that follows the pointer, drawn by the engine from the page) and keeping
// the zoom and position when a newly viewed document's page has the size of
// the one shown before.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include "quorlin/platform/win_types.h"

namespace quorlin::control {
class HostedControl;
struct ControlEvent;
}  // namespace quorlin::control

namespace quorlin::qt {
class ControlWindow;
}  // namespace quorlin::qt

class QuorlinLens;
struct IDispatch;

class QUORLIN_EXPORT QuorlinWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(ViewAction Action READ Action WRITE setAction NOTIFY ActionChanged)
  Q_PROPERTY(int DitherAllPictures READ DitherAllPictures WRITE setDitherAllPictures NOTIFY DitherAllPicturesChanged)
  Q_PROPERTY(QString FileName READ FileName WRITE setFileName NOTIFY FileNameChanged)
  Q_PROPERTY(bool FillPolygons READ FillPolygons WRITE setFillPolygons NOTIFY FillPolygonsChanged)
  Q_PROPERTY(QString FilterPath READ FilterPath WRITE setFilterPath NOTIFY FilterPathChanged)
  Q_PROPERTY(bool InternetEnable READ InternetEnable WRITE setInternetEnable NOTIFY InternetEnableChanged)
  Q_PROPERTY(bool KeepVectorColors READ KeepVectorColors WRITE setKeepVectorColors NOTIFY KeepVectorColorsChanged)
  Q_PROPERTY(bool Monochrome READ Monochrome WRITE setMonochrome NOTIFY MonochromeChanged)
  Q_PROPERTY(bool NoWarningBoxes READ NoWarningBoxes WRITE setNoWarningBoxes NOTIFY NoWarningBoxesChanged)
  Q_PROPERTY(int PageNumber READ PageNumber WRITE setPageNumber NOTIFY PageNumberChanged)
  Q_PROPERTY(RasterScaleMode RasterScale READ RasterScale WRITE setRasterScale NOTIFY RasterScaleChanged)
  Q_PROPERTY(bool ShowScrollBars READ ShowScrollBars WRITE setShowScrollBars NOTIFY ShowScrollBarsChanged)
  Q_PROPERTY(bool UsePrinterDialogBox READ UsePrinterDialogBox WRITE setUsePrinterDialogBox NOTIFY UsePrinterDialogBoxChanged)
  Q_PROPERTY(int ViewFlag READ ViewFlag WRITE setViewFlag NOTIFY ViewFlagChanged)
  Q_PROPERTY(double ViewRotation READ ViewRotation WRITE setViewRotation NOTIFY ViewRotationChanged)
  Q_PROPERTY(double ZoomLeft READ ZoomLeft WRITE setZoomLeft NOTIFY ZoomLeftChanged)
  Q_PROPERTY(double ZoomTop READ ZoomTop WRITE setZoomTop NOTIFY ZoomTopChanged)
  Q_PROPERTY(int x1 READ x1 WRITE setX1 NOTIFY x1Changed)
  Q_PROPERTY(int x2 READ x2 WRITE setX2 NOTIFY x2Changed)
  Q_PROPERTY(int y1 READ y1 WRITE setY1 NOTIFY y1Changed)
  Q_PROPERTY(int y2 READ y2 WRITE setY2 NOTIFY y2Changed)
  Q_PROPERTY(bool FilterSetupEnable READ FilterSetupEnable WRITE setFilterSetupEnable NOTIFY FilterSetupEnableChanged)
  Q_PROPERTY(bool EnableContextMenu READ EnableContextMenu WRITE setEnableContextMenu NOTIFY EnableContextMenuChanged)
  Q_PROPERTY(QuickViewKind QuickViewType READ QuickViewType WRITE setQuickViewType NOTIFY QuickViewTypeChanged)
  Q_PROPERTY(int QVWidth READ QVWidth WRITE setQVWidth NOTIFY QVWidthChanged)
  Q_PROPERTY(int QVHeight READ QVHeight WRITE setQVHeight NOTIFY QVHeightChanged)
  Q_PROPERTY(bool QVMono READ QVMono WRITE setQVMono NOTIFY QVMonoChanged)
  Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor NOTIFY BackColorChanged)
  Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle NOTIFY BorderStyleChanged)
  Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor NOTIFY ForeColorChanged)
  Q_PROPERTY(bool Magnifier READ Magnifier WRITE setMagnifier NOTIFY MagnifierChanged)
  Q_PROPERTY(bool KeepViewOnSameSize READ KeepViewOnSameSize WRITE setKeepViewOnSameSize NOTIFY KeepViewOnSameSizeChanged)
  Q_PROPERTY(QImage Bmp READ Bmp NOTIFY BmpChanged)
  Q_PROPERTY(int hDC READ hDC NOTIFY hDCChanged)

 public:
  enum ViewAction {
    rNone, rView, rBreak, rZoomAll, rZoom11, rZoomWidth, rZoomUp, rZoomDown,
    rZoomWindow, rZoomArea, rPan, rRotate, rPrint, rRefresh, rMakeQV
  };
  Q_ENUM(ViewAction)
  enum RasterScaleMode { Normal, PreserveBlack, ScaletoGray };
  Q_ENUM(RasterScaleMode)
  enum QuickViewKind { Whole, Display };
  Q_ENUM(QuickViewKind)

  explicit QuorlinWidget(QWidget* parent = nullptr);
  ~QuorlinWidget() override;

  // False when the control could not be made (its module, engine or
  // customisation library missing); errorString() says why.
  bool hasControl() const { return static_cast<bool>(host_); }
  QString errorString() const { return error_; }
  // The runtime's window the control lives in.
  quorlin::qt::ControlWindow* controlWindow() const { return window_; }
  // The control's automation interface, for hosts that call it directly;
  // null without a control. It lives as long as the widget.
  IDispatch* controlDispatch() const;
  // Sizes the widget so that the control's client area is `size`.
  void resizeClientArea(QSize size);

  ViewAction Action() const;
  int DitherAllPictures() const;
  QString FileName() const;
  bool FillPolygons() const;
  QString FilterPath() const;
  bool InternetEnable() const;
  bool KeepVectorColors() const;
  bool Monochrome() const;
  bool NoWarningBoxes() const;
  int PageNumber() const;
  RasterScaleMode RasterScale() const;
  bool ShowScrollBars() const;
  bool UsePrinterDialogBox() const;
  int ViewFlag() const;
  double ViewRotation() const;
  double ZoomLeft() const;
  double ZoomTop() const;
  int x1() const;
  int x2() const;
  int y1() const;
  int y2() const;
  bool FilterSetupEnable() const;
  bool EnableContextMenu() const;
  QuickViewKind QuickViewType() const;
  int QVWidth() const;
  int QVHeight() const;
  bool QVMono() const;
  QColor BackColor() const;
  int BorderStyle() const;
  QColor ForeColor() const;
  bool Magnifier() const;
  bool KeepViewOnSameSize() const;
  QImage Bmp() const;
  int hDC() const;

 public slots:
  void setAction(ViewAction value);
  void setDitherAllPictures(int value);
  void setFileName(const QString& value);
  void setFillPolygons(bool value);
  void setFilterPath(const QString& value);
  void setInternetEnable(bool value);
  void setKeepVectorColors(bool value);
  void setMonochrome(bool value);
  void setNoWarningBoxes(bool value);
  void setPageNumber(int value);
  void setRasterScale(RasterScaleMode value);
  void setShowScrollBars(bool value);
  void setUsePrinterDialogBox(bool value);
  void setViewFlag(int value);
  void setViewRotation(double value);
  void setZoomLeft(double value);
  void setZoomTop(double value);
  void setX1(int value);
  void setX2(int value);
  void setY1(int value);
  void setY2(int value);
  void setFilterSetupEnable(bool value);
  void setEnableContextMenu(bool value);
  void setQuickViewType(QuickViewKind value);
  void setQVWidth(int value);
  void setQVHeight(int value);
  void setQVMono(bool value);
  void setBackColor(const QColor& value);
  void setBorderStyle(int value);
  void setForeColor(const QColor& value);
  void setMagnifier(bool value);
  void setKeepViewOnSameSize(bool value);
  int GetNumPages();
  void FilterList();
  void AbortOperation();
  void AboutBox();

 signals:
  void ClickIn(int button, int x, int y);
  void ClickOut(int button, int x, int y);
  void Progress(int percent);
  void ViewComplete(int status);
  void ActionChanged();
  void DitherAllPicturesChanged();
  void FileNameChanged();
  void FillPolygonsChanged();
  void FilterPathChanged();
  void InternetEnableChanged();
  void KeepVectorColorsChanged();
  void MonochromeChanged();
  void NoWarningBoxesChanged();
  void PageNumberChanged();
  void RasterScaleChanged();
  void ShowScrollBarsChanged();
  void UsePrinterDialogBoxChanged();
  void ViewFlagChanged();
  void ViewRotationChanged();
  void ZoomLeftChanged();
  void ZoomTopChanged();
  void x1Changed();
  void x2Changed();
  void y1Changed();
  void y2Changed();
  void FilterSetupEnableChanged();
  void EnableContextMenuChanged();
  void QuickViewTypeChanged();
  void QVWidthChanged();
  void QVHeightChanged();
  void QVMonoChanged();
  void BackColorChanged();
  void BorderStyleChanged();
  void ForeColorChanged();
  void MagnifierChanged();
  void KeepViewOnSameSizeChanged();
  void BmpChanged();
  void hDCChanged();

 private:
  void onControlEvent(const quorlin::control::ControlEvent& event);
  bool put(const char* name, const QVariant& value);
  QVariant get(const char* name) const;
  void keepViewAfterLoad();
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<quorlin::control::HostedControl> host_;
  quorlin::qt::ControlWindow* window_ = nullptr;
  QuorlinLens* lens_ = nullptr;
  QString error_;
  bool keepViewOnSameSize_ = false;
  // The view before an rView, kept while the option is on.
  struct KeptView {
    bool pending = false;
    double zoom = 0, originX = 0, originY = 0;
    uint32_t pageWidth = 0, pageHeight = 0;
  } keptView_;
};
