/*
 * Hosts the viewer control in a headless window of the requested size, drives it through dispatch
 * properties and Action codes, and then either hands the control to a caller or saves its Bmp
 * picture as a PNG. withControlView checks the size, creates the host and runs openView and then
 * arrangeView. openView sets the filter folder and raster scale, then FileName, then rView.
 * arrangeView sets the page, rotation, zooms and origin, in that order. ControlSession turns each
 * refused put into an Error that names the property, and an action or a painted property takes
 * effect in the paint that UpdateWindow forces. A failed view reports the plug-in's last error
 * when one is left, else a message built from the view's status code.
 */
#include "control_render.h"

#include <cmath>
#include <cstdlib>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/filters/dib_header.h"
#include "quorlin/filters/last_error.h"

namespace quorlin::cli {
namespace {

using com::Variant;
using control::HostedControl;

// The ambient background and foreground handed to the host, white and black, with the high byte
// zero.
constexpr OLE_COLOR WHITE = 0x00FFFFFF;
constexpr OLE_COLOR BLACK = 0x00000000;
// A rotation is accepted only as a whole multiple of this, whatever its sign.
constexpr double QUARTER_TURN = 90.0;
// The zoom area enlarges at most eightfold; larger scales go on by zooming in.
constexpr double MAX_AREA_SCALE = 8.0;
// Each rZoomUp applied after the zoom area counts as multiplying the scale by this factor, so
// zoomToScale divides the requested scale by it once per step it will add.
constexpr double ZOOM_IN_FACTOR = 1.5;

// Holds the host by reference, so a session must not outlive the HostedControl it was made from.
class ControlSession {
 public:
  explicit ControlSession(HostedControl& host) : host_(host) {}

  Status put(const char* name, const Variant& value) {
    // Any failed HRESULT becomes a Malformed error naming the property; the control's own code is
    // not kept.
    if (FAILED(host_.put(name, value))) return fail(ErrorKind::Malformed, std::string("the control refused ") + name);
    return ok();
  }
  // Sets Action and lets the window paint, which carries the action out.
  Status act(int16_t action) {
    if (auto status = put("Action", Variant(action)); !status) return status;
    UpdateWindow(host_.window());
    return ok();
  }
  // For properties whose change shows only once the window paints, such as PageNumber and ZoomTop.
  Status putAndPaint(const char* name, const Variant& value) {
    if (auto status = put(name, value); !status) return status;
    UpdateWindow(host_.window());
    return ok();
  }
  // The status of the latest ViewComplete.
  int32_t lastViewStatus() const {
    // Searching from the newest event means an older ViewComplete cannot hide the latest result.
    // With no ViewComplete recorded the result is 0, which openView takes as success.
    for (auto event = host_.events().rbegin(); event != host_.events().rend(); ++event)
      if (event->id == control::EVENT_VIEW_COMPLETE) return event->arguments.at(0).toInt();
    return 0;
  }
  int32_t pageCount() {
    Variant pages;
    // A failed call also yields 0, so callers cannot tell it from an empty document.
    return SUCCEEDED(host_.call("GetNumPages", {}, &pages)) ? pages.toInt() : 0;
  }
  HostedControl& host() { return host_; }

 private:
  HostedControl& host_;
};

// Codes -1 and -3 get their own kinds and messages; any other nonzero code keeps its number in a
// Malformed message.
Error openFailure(int32_t status) {
  if (status == -1) return fail(ErrorKind::InputOutput, "no filters found");
  if (status == -3) return fail(ErrorKind::NotOfFormat, "no filter reads this file");
  return fail(ErrorKind::Malformed, "the file could not be read (engine code " + std::to_string(status) + ")");
}

int16_t rasterScaleOf(uint32_t rasterFlags) {
  // Scale-to-gray is checked first, so it wins when both flags are set.
  if (rasterFlags & RENDER_SCALE_TO_GRAY) return control::RASTER_SCALE_TO_GRAY;
  if (rasterFlags & RENDER_PRESERVE_BLACK) return control::RASTER_SCALE_PRESERVE_BLACK;
  return control::RASTER_SCALE_NORMAL;
}

// A scale as a zoom area over whole page units at 1:1: the window's width
// over the nearest whole number of units, zoomed in further past eightfold.
Status zoomToScale(ControlSession& session, double scale, int32_t windowWidth) {
  int zoomInSteps = 0;
  // Example: scale 20 becomes 13.33, then 8.89, then 5.93, giving three steps; with a window 800
  // wide the area is round(800 / 5.93) = 135 units, x from 0 to 134, followed by three rZoomUp
  // actions.
  while (scale > MAX_AREA_SCALE) {
    scale /= ZOOM_IN_FACTOR;
    ++zoomInSteps;
  }
  // After the loop the scale is at most 8, so this is at least a width divided by 8; the floor of
  // 1 covers windows narrower than 4, where rounding gives 0.
  const int32_t units = std::max<int32_t>(1, static_cast<int32_t>(std::lround(windowWidth / scale)));
  // rZoom11 comes first so that the area's units are those of the page at 1:1.
  if (auto status = session.act(control::rZoom11); !status) return status;
  // Only x changes; y1 and y2 stay 0, so the area is given by its width alone.
  for (const auto& [name, value] : {std::pair{"x1", 0}, {"y1", 0}, {"x2", units - 1}, {"y2", 0}})
    if (auto status = session.put(name, Variant(int32_t{value})); !status) return status;
  if (auto status = session.act(control::rZoomArea); !status) return status;
  for (int i = 0; i < zoomInSteps; ++i)
    if (auto status = session.act(control::rZoomUp); !status) return status;
  return ok();
}

Status applyZoom(ControlSession& session, const std::string& word, int32_t windowWidth) {
  if (word == "all") return session.act(control::rZoomAll);
  if (word == "width") return session.act(control::rZoomWidth);
  if (word == "1:1") return session.act(control::rZoom11);
  if (word == "in") return session.act(control::rZoomUp);
  if (word == "out") return session.act(control::rZoomDown);
  char* end = nullptr;
  const double scale = std::strtod(word.c_str(), &end);
  // The whole word must parse: "2x", "0", "-1", "nan" and "inf" are refused, and "1.5" is
  // accepted.
  if (end == word.c_str() || *end != '\0' || !(scale > 0) || !std::isfinite(scale))
    return fail(ErrorKind::Malformed, "bad zoom \"" + word + "\" (all, width, 1:1, in, out or a scale)");
  return zoomToScale(session, scale, windowWidth);
}

Status openView(ControlSession& session, const ControlRenderRequest& request) {
  if (!request.filterFolder.empty())
    if (auto status = session.put("FilterPath", Variant(request.filterFolder)); !status) return status;
  // FilterPath and RasterScale are put before FileName and rView so the view opens with them.
  if (auto status = session.put("RasterScale", Variant(rasterScaleOf(request.view.rasterFlags))); !status)
    return status;
  if (auto status = session.put("FileName", Variant(request.file)); !status) return status;
  if (auto status = session.act(control::rView); !status) return status;
  if (const int32_t viewStatus = session.lastViewStatus(); viewStatus != 0)
    return lastError().value_or(openFailure(viewStatus));  // the engine's words, when still there
  // A view that reports success but has no pages still counts as unreadable.
  if (session.pageCount() == 0) return fail(ErrorKind::Malformed, "the file could not be read");
  return ok();
}

Status arrangeView(ControlSession& session, const ViewRequest& view) {
  // Page 0 is left as the control opens it; any other page is checked against the page count
  // first.
  if (view.page != 0) {
    const int32_t pages = session.pageCount();
    if (view.page >= pages)
      return fail(ErrorKind::OverLimit, "page " + std::to_string(view.page) + " is out of range (the document has " +
                  std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
    if (auto status = session.putAndPaint("PageNumber", Variant(view.page)); !status) return status;
  }
  if (view.rotation != 0.0) {
    // fmod keeps the sign, so -90 and 270 pass (remainder 0) and 45 fails.
    if (std::fmod(view.rotation, QUARTER_TURN) != 0.0)
      return fail(ErrorKind::Malformed, "the page cannot be turned by " + std::to_string(view.rotation) + " degrees");
    if (auto status = session.putAndPaint("ViewRotation", Variant(view.rotation)); !status) return status;
  }
  // Zoom words apply in the order given, so "width" followed by "in" zooms in from the fitted
  // width.
  for (const std::string& word : view.zooms)
    if (auto status = applyZoom(session, word, view.width); !status) return status;
  if (view.origin) {
    // ZoomLeft is put without a paint; the paint after ZoomTop applies both coordinates at once.
    if (auto status = session.put("ZoomLeft", Variant(view.origin->first)); !status) return status;
    if (auto status = session.putAndPaint("ZoomTop", Variant(view.origin->second)); !status) return status;
  }
  return ok();
}

Status savePicture(HostedControl& host, const std::string& pngPath) {
  const Variant picture = host.get("Bmp");
  // Bmp must hold a non-null dispatch pointer, which is then asked for IPicture and its bitmap
  // handle.
  if (picture.vt != VT_DISPATCH || !picture.pdispVal) return fail(ErrorKind::Malformed, "the control drew no picture");
  com::ComPtr<IPicture> held;
  OLE_HANDLE bitmap = 0;
  if (FAILED(picture.pdispVal->QueryInterface(IID_IPicture, held.putVoid())) ||
      FAILED(held->get_Handle(&bitmap)))
    return fail(ErrorKind::Malformed, "the control's picture is unreadable");
  if (!QuorlinSaveBitmapPng(static_cast<HBITMAP>(bitmap), pngPath.c_str()))
    return fail(ErrorKind::InputOutput, "cannot write the PNG file");
  return ok();
}

}  // namespace

Status withControlView(const ControlRenderRequest& request,
                       const std::function<Status(HostedControl&)>& use) {
  const ViewRequest& view = request.view;
  // The product is taken in 64 bits so that a size such as 100000 x 100000 cannot wrap in 32 bits
  // before the limit check.
  if (view.width <= 0 || view.height <= 0 || int64_t{view.width} * view.height > BITMAP_MAX_PIXELS)
    return fail(ErrorKind::OverLimit, "the picture would be too large (" + std::to_string(view.width) + " x " +
                std::to_string(view.height) + ")");
  control::HostOptions options;
  options.ambientBackColor = WHITE;
  options.ambientForeColor = BLACK;
  auto hosted = HostedControl::create(options);
  // The creation error is passed on unchanged.
  if (!hosted) return hosted.error();
  HostedControl& host = **hosted;
  if (!host.showInWindow(view.width, view.height)) return fail(ErrorKind::OutOfMemory, "no memory for the window");
  ControlSession session(host);
  if (auto status = openView(session, request); !status) return status;
  if (auto status = arrangeView(session, view); !status) return status;
  // The host lives only until this function returns, so `use` must not keep the reference.
  return use(host);
}

Status renderThroughControl(const ControlRenderRequest& request, const std::string& pngPath) {
  return withControlView(request, [&](HostedControl& host) { return savePicture(host, pngPath); });
}

// A temporary session, so the action follows the same put-then-paint path as in a full view.
Status actOn(HostedControl& host, int16_t action) { return ControlSession(host).act(action); }

}  // namespace quorlin::cli
