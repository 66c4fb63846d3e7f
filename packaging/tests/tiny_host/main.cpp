// tiny_host FILE OUT.png: shows FILE in the viewer control, in a headless
// window of 400 x 300, and writes what the control drew.
#include <cstdio>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/platform/gdi.h"

using quorlin::com::Variant;

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, which keeps it apart from the failures below that exit
  // with 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: tiny_host FILE OUT.png\n");
    return 2;
  }
  quorlin::control::HostOptions options;  // the ambient colours quorlin render offers
  options.ambientBackColor = 0x00FFFFFF;
  options.ambientForeColor = 0x00000000;
  auto hosted = quorlin::control::HostedControl::create(options);
  if (!hosted) {
    std::fprintf(stderr, "tiny_host: no control: %s\n", hosted.error().message.c_str());
    return 1;
  }
  auto& host = **hosted;
  host.showInWindow(400, 300);
  if (FAILED(host.put("FileName", Variant(std::string(argv[1])))) ||
      FAILED(host.put("Action", Variant(quorlin::control::rView)))) {
    std::fprintf(stderr, "tiny_host: the control refused the file\n");
    return 1;
  }
  // Makes the window paint now, so the drawing is done before the events and the picture are read.
  UpdateWindow(host.window());
  // Any view-complete event whose first argument is nonzero counts as a failed view, and that
  // number is printed.
  for (const auto& event : host.events())
    if (event.id == quorlin::control::EVENT_VIEW_COMPLETE && event.arguments.at(0).toInt() != 0) {
      std::fprintf(stderr, "tiny_host: the view failed (%d)\n", event.arguments.at(0).toInt());
      return 1;
    }
  // "Bmp" must come back as an IDispatch that also offers IPicture. Its handle is saved as a PNG.
  // A failure at any step of this chain gives the same message.
  const Variant picture = host.get("Bmp");
  // Holds the IPicture until main returns.
  quorlin::com::ComPtr<IPicture> held;
  OLE_HANDLE bitmap = 0;
  if (picture.vt != VT_DISPATCH || !picture.pdispVal ||
      FAILED(picture.pdispVal->QueryInterface(IID_IPicture, held.putVoid())) ||
      FAILED(held->get_Handle(&bitmap)) ||
      !QuorlinSaveBitmapPng(static_cast<HBITMAP>(bitmap), argv[2])) {
    std::fprintf(stderr, "tiny_host: no picture\n");
    return 1;
  }
  return 0;
}
