// typelib_wrapper MODULE CLASS HEADER SOURCE: loads the type library that
// MODULE embeds and writes the wrapper class of its class CLASS into HEADER
// and SOURCE. A file whose text is unchanged is left alone, so that what
// includes it is not built again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quorlin/platform/com.h"
#include "quorlin/platform/typelib.h"
#include "wrapper_writer.h"

namespace {

using quorlin::com::ComPtr;

int fail(const std::string& message) {
  std::fprintf(stderr, "typelib_wrapper: %s\n", message.c_str());
  return 1;
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeIfChanged(const std::string& path, const std::string& text) {
  if (std::filesystem::exists(path) && contentOf(path) == text) return true;
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: typelib_wrapper MODULE CLASS HEADER SOURCE");
  const std::string module = argv[1], className = argv[2], header = argv[3], source = argv[4];
  ComPtr<ITypeLib> typeLib;
  if (FAILED(LoadTypeLib(module.c_str(), typeLib.put()))) return fail(module + " embeds no type library");
  const quorlin::com::TypeLibrary* library = nullptr;
  if (FAILED(typeLib->GetLibrary(&library)) || !library) return fail(module + ": the type library cannot be read");
  auto written = quorlin::typelib_wrapper::writeWrapper(*library, className,
                                                        std::filesystem::path(header).filename().string());
  if (auto* reason = std::get_if<std::string>(&written)) return fail(*reason);
  const auto& files = std::get<quorlin::typelib_wrapper::WrapperFiles>(written);
  if (!writeIfChanged(header, files.header)) return fail("cannot write " + header);
  if (!writeIfChanged(source, files.source)) return fail("cannot write " + source);
  return 0;
}
