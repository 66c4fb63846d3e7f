// `quorlin dialog` loads the Qt backend, libquorlin_qt.so, from the runtime's
// folder only for this command, so that `quorlin` itself needs no Qt. The
// control runs in a headless window, as for `quorlin menu`; only the dialog
// is Qt's, drawn on Qt's offscreen platform and closed once pictured.
#include "dialog_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/menu.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/platform/ole.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/qt/dialog_picture.h"

namespace quorlin::cli {
namespace {

using com::Variant;

constexpr const char* QT_MODULE = "libquorlin_qt.so";
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr const char* USAGE = "usage: quorlin dialog filters|about|properties|menu [FILE] -o OUT.png [--filters DIR]\n";

struct DialogRequest {
  std::string which;
  std::string file;
  std::string output;
  std::string filterFolder;
};

// A problem with the arguments, or null.
const char* parse(int argc, char** argv, DialogRequest& request) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) request.output = argv[++i];
    else if (arg == "--filters" && i + 1 < argc) request.filterFolder = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && request.which.empty()) request.which = arg;
    else if (!arg.empty() && arg[0] != '-' && request.file.empty()) request.file = arg;
    else return "unknown or incomplete option";
  }
  if (request.which != "filters" && request.which != "about" && request.which != "properties" &&
      request.which != "menu")
    return "dialog takes filters, about, properties or menu";
  if (request.output.empty()) return "dialog needs -o OUT.png";
  return nullptr;
}

// The property frame through the control's Properties verb; when the page's
// class is not registered, through the module's own class factory.
int showProperties(control::HostedControl& host) {
  auto object = com::ComPtr<IDispatch>::share(host.dispatch()).query<IOleObject>(IID_IOleObject);
  if (!object) return 1;
  const HRESULT verb = object->DoVerb(OLEIVERB_PROPERTIES, host.window());
  if (verb != REGDB_E_CLASSNOTREG) return SUCCEEDED(verb) ? 0 : 1;
  const UniqueModule module(LoadLibraryA(control::defaultControlModule().c_str()));
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  const auto getClassObject =
      module ? reinterpret_cast<GetClassObject>(GetProcAddress(module.get(), "DllGetClassObject")) : nullptr;
  com::ComPtr<IClassFactory> factory;
  if (!getClassObject || FAILED(getClassObject(control::CLSID_QuorlinPropPage, IID_IClassFactory, factory.putVoid())))
    return 1;
  com::ComPtr<IPropertyPage> page;
  if (FAILED(factory->CreateInstance(nullptr, IID_IPropertyPage, page.putVoid()))) return 1;
  IUnknown* control = host.dispatch();
  HRESULT status = page->SetObjects(1, &control);
  if (SUCCEEDED(status)) status = platform::runPropertyFrame(host.window(), "Quorlin Control", page.get());
  page->SetObjects(0, nullptr);
  return SUCCEEDED(status) ? 0 : 1;
}

// A control in a headless window showing the request's file, if any.
std::unique_ptr<control::HostedControl> showControl(const DialogRequest& request) {
  auto hosted = control::HostedControl::create(control::HostOptions{});
  if (!hosted) {
    std::fprintf(stderr, "quorlin: %s\n", hosted.error().message.c_str());
    return nullptr;
  }
  control::HostedControl& host = **hosted;
  const HWND window = host.showInWindow(WINDOW_WIDTH, WINDOW_HEIGHT);
  if (!request.filterFolder.empty()) host.put("FilterPath", Variant(request.filterFolder));
  // The first view starts the engine, whose plug-ins the Filters dialog
  // lists; its warnings, if any, go to stderr.
  host.put("FileName", Variant(request.file));
  host.put("Action", Variant(int16_t{control::rView}));
  UpdateWindow(window);  // the view runs in the paint
  return std::move(*hosted);
}

// Opens the dialog through the control, as a user or a host would.
int showDialog(void* context) {
  const DialogRequest& request = *static_cast<const DialogRequest*>(context);
  const std::unique_ptr<control::HostedControl> shown = showControl(request);
  if (!shown) return 1;
  control::HostedControl& host = *shown;
  if (request.which == "properties") return showProperties(host);
  return host.call(request.which == "about" ? "AboutBox" : "FilterList") == S_OK ? 0 : 1;
}

// The menu a right click in the window's middle shows, drawn by Qt.
int pictureMenu(const DialogRequest& request, QuorlinQtMenuPictureProc picture) {
  const std::unique_ptr<control::HostedControl> shown = showControl(request);
  if (!shown) return 1;
  auto* window = dynamic_cast<platform::HeadlessWindow*>(platform::findWindow(shown->window()).get());
  if (!window) return 1;
  window->scriptMenuChoice(std::nullopt);
  const LPARAM middle = MAKELPARAM(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2);
  SendMessageA(shown->window(), WM_RBUTTONDOWN, MK_RBUTTON, middle);
  SendMessageA(shown->window(), WM_RBUTTONUP, 0, middle);
  if (window->shownMenus().empty()) {
    std::fprintf(stderr, "quorlin: the control showed no menu\n");
    return 1;
  }
  const platform::PopupMenu& menu = window->shownMenus().back();
  std::vector<const char*> texts;
  std::vector<UINT> ids;
  std::vector<int32_t> flags;
  for (const platform::MenuItem& item : menu.items) {
    texts.push_back(item.text.c_str());
    ids.push_back(item.id);
    flags.push_back((item.separator ? QUORLIN_MENU_PICTURE_SEPARATOR : 0) |
                    (item.enabled ? 0 : QUORLIN_MENU_PICTURE_GRAYED));
  }
  return picture(request.output.c_str(), texts.data(), ids.data(), flags.data(),
                 static_cast<int32_t>(menu.items.size()));
}

}  // namespace

int runDialog(int argc, char** argv) {
  DialogRequest request;
  if (const char* problem = parse(argc, argv, request)) {
    std::fprintf(stderr, "quorlin: %s\n%s", problem, USAGE);
    return 2;
  }
  const std::string folder = platform::moduleFolderOf(reinterpret_cast<const void*>(&GlobalAlloc)).value_or(".");
  const std::string path = folder + "/" + QT_MODULE;
  const UniqueModule qt(LoadLibraryA(path.c_str()));
  const auto picture =
      qt ? reinterpret_cast<QuorlinQtDialogPictureProc>(GetProcAddress(qt.get(), "QuorlinQtDialogPicture")) : nullptr;
  const auto menuPicture =
      qt ? reinterpret_cast<QuorlinQtMenuPictureProc>(GetProcAddress(qt.get(), "QuorlinQtMenuPicture")) : nullptr;
  if (!picture || !menuPicture) {
    std::fprintf(stderr, "quorlin: cannot load the Qt backend %s (is Qt 6 installed?)\n", path.c_str());
    return 1;
  }
  if (request.which == "menu") return pictureMenu(request, menuPicture);
  return picture(request.output.c_str(), showDialog, &request);
}

}  // namespace quorlin::cli
