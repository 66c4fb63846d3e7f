// The window of `quorlin view`: a QuorlinWidget showing the file, arranged as
// `quorlin render` arranges its view, titled with the file's name and page.
// A left drag zooms to the dragged window; the wheel, the keys and the
// scroll bars move and zoom the view; Ctrl+Page Down and Ctrl+Page Up turn
// the pages; M turns the magnifier on and off; Ctrl+W or Ctrl+Q closes the
// window.
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QScreen>
#include <QShortcut>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quorlin/filters/last_error.h"
#include "quorlin/widget/quorlin_widget.h"
#include "viewer_request.h"

namespace {

constexpr QSize DEFAULT_CLIENT_AREA(1024, 768);
constexpr double SCREEN_SHARE = 0.9;
// The zoom area enlarges at most eightfold; larger scales go on by zooming in.
constexpr double MAX_AREA_SCALE = 8.0;
constexpr double ZOOM_IN_FACTOR = 1.5;

bool g_applicationStarted = false;

// Before the application exists Qt's complaints about the display are ours
// to put in one line; a fatal one ends the process as a failure.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (!g_applicationStarted && type != QtFatalMsg) return;
  if (type == QtFatalMsg || !g_applicationStarted) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "quorlin: cannot open a window on display %s\n", display ? display : "(none)");
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Sets a property or the action and waits for the paint it asks for.
class ViewSteps {
 public:
  explicit ViewSteps(QuorlinWidget& widget) : widget_(widget) {
    QObject::connect(&widget_, &QuorlinWidget::ViewComplete, &widget_, [this](int status) {
      status_ = status;
      ++completed_;
    });
  }
  template <class Apply>
  int paintAfter(Apply apply) {
    const int before = completed_;
    apply();
    while (completed_ == before && widget_.isVisible())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return status_;
  }
  int act(QuorlinWidget::ViewAction action) {
    return paintAfter([&] { widget_.setAction(action); });
  }

 private:
  QuorlinWidget& widget_;
  int completed_ = 0;
  int status_ = 0;
};

bool applyZoom(ViewSteps& steps, QuorlinWidget& widget, const std::string& word, int windowWidth) {
  if (word == "all") return steps.act(QuorlinWidget::rZoomAll), true;
  if (word == "width") return steps.act(QuorlinWidget::rZoomWidth), true;
  if (word == "1:1") return steps.act(QuorlinWidget::rZoom11), true;
  if (word == "in") return steps.act(QuorlinWidget::rZoomUp), true;
  if (word == "out") return steps.act(QuorlinWidget::rZoomDown), true;
  char* end = nullptr;
  double scale = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !(scale > 0) || !std::isfinite(scale)) return false;
  int zoomInSteps = 0;
  for (; scale > MAX_AREA_SCALE; ++zoomInSteps) scale /= ZOOM_IN_FACTOR;
  const int units = std::max(1, static_cast<int>(std::lround(windowWidth / scale)));
  steps.act(QuorlinWidget::rZoom11);
  widget.setX1(0);
  widget.setY1(0);
  widget.setX2(units - 1);
  widget.setY2(0);
  steps.act(QuorlinWidget::rZoomArea);
  for (int i = 0; i < zoomInSteps; ++i) steps.act(QuorlinWidget::rZoomUp);
  return true;
}

QString title(const QuorlinWidget& widget, const QString& file) {
  const int pages = const_cast<QuorlinWidget&>(widget).GetNumPages();
  return QStringLiteral("%1 \u2014 page %2 of %3").arg(QFileInfo(file).fileName()).arg(widget.PageNumber() + 1).arg(pages);
}

int fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "quorlin: %s: %s\n", file.c_str(), why.c_str());
  return 1;
}

std::string openFailure(int status) {
  if (status == -1) return "no filters found";
  if (status == 2) return "stopped";
  // The engine leaves the filter's own words on this thread when a load fails.
  if (const auto reason = quorlin::lastError()) return reason->message;
  if (status == -3) return "no filter reads this file";
  return "the file could not be read (engine code " + std::to_string(status) + ")";
}

// Stops a running load when the window is closed, so that it closes at once.
class CloseStopsWork final : public QObject {
 public:
  explicit CloseStopsWork(QuorlinWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) widget_.AbortOperation();
    return false;
  }

 private:
  QuorlinWidget& widget_;
};

int showView(const QuorlinViewRequest& request) {
  QuorlinWidget widget;
  if (!widget.hasControl()) return fail(request.file, widget.errorString().toStdString());
  const CloseStopsWork stopOnClose(widget);
  const QString file = QString::fromLocal8Bit(request.file);
  QSize client(request.width, request.height);
  if (client.isEmpty()) {
    const QSize screen = QGuiApplication::primaryScreen()->availableSize() * SCREEN_SHARE;
    client = DEFAULT_CLIENT_AREA.boundedTo(screen);
  }
  widget.resizeClientArea(client);
  widget.setWindowTitle(QFileInfo(file).fileName());
  widget.setBackColor(Qt::white);
  widget.setForeColor(Qt::black);
  widget.show();
  QShortcut magnifier(QKeySequence(Qt::Key_M), &widget);
  QObject::connect(&magnifier, &QShortcut::activated, &widget, [&] { widget.setMagnifier(!widget.Magnifier()); });
  QShortcut nextPage(QKeySequence(Qt::CTRL | Qt::Key_PageDown), &widget);
  QShortcut previousPage(QKeySequence(Qt::CTRL | Qt::Key_PageUp), &widget);
  const auto turnPage = [&widget](int by) {
    const int page = widget.PageNumber() + by;
    if (page >= 0 && page < widget.GetNumPages()) widget.setPageNumber(page);
  };
  QObject::connect(&nextPage, &QShortcut::activated, &widget, [turnPage] { turnPage(1); });
  QObject::connect(&previousPage, &QShortcut::activated, &widget, [turnPage] { turnPage(-1); });
  QShortcut close(QKeySequence::Close, &widget);
  QShortcut quit(QKeySequence::Quit, &widget);
  for (QShortcut* shortcut : {&close, &quit})
    QObject::connect(shortcut, &QShortcut::activated, &widget, &QWidget::close);

  ViewSteps steps(widget);
  if (request.filterFolder) widget.setFilterPath(QString::fromLocal8Bit(request.filterFolder));
  widget.setRasterScale(static_cast<QuorlinWidget::RasterScaleMode>(request.rasterScale));
  widget.setFileName(file);
  const int status = steps.act(QuorlinWidget::rView);
  if (!widget.isVisible()) return 0;
  if (status != 0 || widget.GetNumPages() == 0) return fail(request.file, openFailure(status));
  if (request.page != 0) {
    const int pages = widget.GetNumPages();
    if (request.page >= pages)
      return fail(request.file, "page " + std::to_string(request.page) + " is out of range (the document has " +
                                    std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
    steps.paintAfter([&] { widget.setPageNumber(request.page); });
  }
  if (request.rotation != 0.0) steps.paintAfter([&] { widget.setViewRotation(request.rotation); });
  for (int32_t i = 0; i < request.zoomCount; ++i)
    if (!applyZoom(steps, widget, request.zooms[i], client.width()))
      return fail(request.file, std::string("bad zoom \"") + request.zooms[i] + "\" (all, width, 1:1, in, out or a scale)");
  if (request.hasOrigin) {
    widget.setZoomLeft(request.originX);
    steps.paintAfter([&] { widget.setZoomTop(request.originY); });
  }
  widget.setWindowTitle(title(widget, file));
  QObject::connect(&widget, &QuorlinWidget::PageNumberChanged, &widget,
                   [&] { widget.setWindowTitle(title(widget, file)); });
  // A left drag zooms to the window dragged.
  widget.setAction(QuorlinWidget::rZoomWindow);
  if (!widget.isVisible()) return 0;
  return QApplication::exec() == 0 ? 0 : 1;
}

}  // namespace

extern "C" int QuorlinViewerMain(const QuorlinViewRequest* request) {
  if (!request || request->size != sizeof *request || !request->file) return 1;
  qInstallMessageHandler(messageHandler);
  static int argc = 1;
  static char name[] = "quorlin";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  g_applicationStarted = true;
  QApplication::setApplicationName(QStringLiteral("quorlin"));
  const int result = showView(*request);
  qInstallMessageHandler(nullptr);
  return result;
}
