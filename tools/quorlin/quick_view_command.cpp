// quorlin quickview: the viewer control's rMakeQV on the view a control of
// the given size shows (the whole page unless --displayed), written by the
// engine beside the document.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "control_render.h"
#include "output_file.h"
#include "quorlin/control/type_library.h"

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;
using com::Variant;

constexpr int FAILED_STATUS = 1;
constexpr int USAGE_STATUS = 2;

int failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "quorlin: %s: %s\n", file.c_str(), reason.c_str());
  return FAILED_STATUS;
}

// An earlier quick view kept aside while the new one is made: restored when
// none is made, dropped when one is.
class KeptAside {
 public:
  explicit KeptAside(std::string path) : path_(std::move(path)), aside_(keptAsidePathFor(path_, ::getpid())) {
    std::error_code error;
    fs::rename(path_, aside_, error);
    kept_ = !error;
  }
  ~KeptAside() {
    if (!kept_) return;
    std::error_code ignored;
    if (fs::exists(path_, ignored)) fs::remove(aside_, ignored);
    else fs::rename(aside_, path_, ignored);
  }
  KeptAside(const KeptAside&) = delete;
  KeptAside& operator=(const KeptAside&) = delete;

 private:
  std::string path_;
  std::string aside_;
  bool kept_ = false;
};

}  // namespace

std::string quickViewPath(const std::string& document) {
  const size_t slash = document.find_last_of('/');
  const size_t dot = document.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? document.substr(0, dot) : document) + ".XQV";
}

int runQuickView(const Options& options) {
  if (options.quickWidth <= 0 || options.quickHeight <= 0 || (options.displayed && !options.sizeGiven)) {
    std::fprintf(stderr, "quorlin: quickview needs a positive --width and --height, and --size with --displayed\n");
    return USAGE_STATUS;
  }
  const std::string path = quickViewPath(options.file);
  std::error_code error;
  if (path == options.file || fs::equivalent(path, options.file, error))
    return failure(options.file, "the quick view would replace the document");
  ControlRenderRequest request{options.file, options.filterFolder, options.view};
  request.view.page = options.page.value_or(0);
  // The whole page does not depend on the window; a small one draws quickly.
  if (!options.displayed) request.view.width = request.view.height = 1;
  const Status made = withControlView(request, [&](control::HostedControl& host) -> Status {
    for (const auto& [name, value] :
         {std::pair{"QuickViewType", Variant(options.displayed ? control::QV_TYPE_DISPLAY : control::QV_TYPE_WHOLE)},
          {"QVWidth", Variant(options.quickWidth)},
          {"QVHeight", Variant(options.quickHeight)},
          {"QVMono", Variant(options.mono)}})
      if (FAILED(host.put(name, value))) return fail(ErrorKind::Malformed, std::string("the control refused ") + name);
    const KeptAside earlier(path);
    if (auto status = actOn(host, control::rMakeQV); !status) return status;
    if (!fs::exists(path, error)) return fail(ErrorKind::InputOutput, "the quick view could not be written");
    return ok();
  });
  if (!made) return failure(options.file, made.error().message);
  std::printf("%s\n", path.c_str());
  return 0;
}

}  // namespace quorlin::cli
