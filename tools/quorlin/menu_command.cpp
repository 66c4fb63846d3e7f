/*
 * Opens FILE in a hosted control inside a headless window, right-clicks the window's middle with
 * no menu choice scripted, and prints the last menu the window recorded, one line per item: "-"
 * for a separator, else its id, text and "enabled" or "disabled". The steps run in a set order:
 * create the control, show it in a window, put the properties, paint, then click. Any failure on
 * the way is reported on stderr with exit status 1.
 */
#include "menu_command.h"

#include <cstdio>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/platform/menu.h"

namespace quorlin::cli {
namespace {

using com::Variant;

// The window size used when --size is not given.
constexpr int32_t MENU_WINDOW_WIDTH = 640;
constexpr int32_t MENU_WINDOW_HEIGHT = 480;

void printMenu(const platform::PopupMenu& menu) {
  for (const platform::MenuItem& item : menu.items) {
    if (item.separator)
      std::printf("-\n");
    else
      std::printf("%u %s %s\n", item.id, item.text.c_str(), item.enabled ? "enabled" : "disabled");
  }
}

}  // namespace

// Opens the file as a host would, right-clicks the window's middle and
// chooses nothing.
int runMenu(const Options& options) {
  const int32_t width = options.sizeGiven ? options.view.width : MENU_WINDOW_WIDTH;
  const int32_t height = options.sizeGiven ? options.view.height : MENU_WINDOW_HEIGHT;
  auto hosted = control::HostedControl::create(control::HostOptions{});
  if (!hosted) {
    std::fprintf(stderr, "quorlin: %s\n", hosted.error().message.c_str());
    return 1;
  }
  control::HostedControl& host = **hosted;
  const HWND window = host.showInWindow(width, height);
  // Null when the window found is not a HeadlessWindow; only that kind records the menus it shows.
  auto* surface = dynamic_cast<platform::HeadlessWindow*>(platform::findWindow(window).get());
  if (!surface) {
    std::fprintf(stderr, "quorlin: no memory for the window\n");
    return 1;
  }
  // Put before FileName, so the folder is already set when the file name reaches the control.
  if (!options.filterFolder.empty()) host.put("FilterPath", Variant(options.filterFolder));
  host.put("FileName", Variant(options.file));
  host.put("Action", Variant(int16_t{control::rView}));
  UpdateWindow(window);
  // A page of 0 still counts as given, since page is optional; the second update paints the chosen
  // page before the click.
  if (options.page) {
    host.put("PageNumber", Variant(*options.page));
    UpdateWindow(window);
  }
  // The coming menu closes with nothing chosen, so the click runs no menu command.
  surface->scriptMenuChoice(std::nullopt);
  // At the default 640x480 this is (320, 240).
  const LPARAM middle = MAKELPARAM(width / 2, height / 2);
  SendMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, middle);
  SendMessageA(window, WM_RBUTTONUP, 0, middle);
  if (surface->shownMenus().empty()) {
    std::fprintf(stderr, "quorlin: the control showed no menu\n");
    return 1;
  }
  // The last menu the window recorded, which is the one this click opened.
  printMenu(surface->shownMenus().back());
  return 0;
}

}  // namespace quorlin::cli
