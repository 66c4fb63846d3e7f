// quorlin register [--unregister] [MODULE]: calls the module's
// DllRegisterServer or DllUnregisterServer on the current hive and prints
// the result code in hex with its meaning. A hive that cannot take the
// change is reported before the module is touched, and stays as it was.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module_commands.h"
#include "quorlin/control/host.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/ole.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {
namespace {

using ServerProc = HRESULT(WINAPI*)();

// Filled by runRegister from the arguments; module becomes absolute before use.
struct RegisterRequest {
  bool unregister = false;
  std::string module;
};

// realpath resolves relative parts and links; when it fails, as for a missing file, the path is
// kept as given so the load error names it.
std::string absolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The result code's name and what it means for this request.
std::string meaning(HRESULT result, const RegisterRequest& request, const std::string& hive) {
  const char* done = request.unregister ? "removed" : "registered";
  // Only S_OK and the two SELFREG codes get specific text; every other code gets the generic line.
  if (result == S_OK)
    return "S_OK: " + std::string(done) + " " + request.module +
           (request.unregister ? " from " : " in ") + hive;
  if (result == SELFREG_E_TYPELIB)
    return "SELFREG_E_TYPELIB: the type library of " + request.module + " could not be " + done +
           (request.unregister ? " (is the module registered?)" : "");
  if (result == SELFREG_E_CLASS)
    return "SELFREG_E_CLASS: a class of " + request.module + " could not be " + done;
  return std::string("the module's ") +
         (request.unregister ? "DllUnregisterServer" : "DllRegisterServer") + " failed";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "quorlin: %s\n", message.c_str());
  return 1;
}

}  // namespace

int runRegister(int count, char** args) {
  RegisterRequest request;
  for (int i = 0; i < count; ++i) {
    const std::string arg = args[i];
    if (arg == "--unregister") {
      request.unregister = true;
    } else if (!arg.empty() && arg[0] != '-' && request.module.empty()) {
      request.module = arg;
    } else {
      std::fprintf(stderr, "quorlin: register takes [--unregister] [MODULE]\n");
      return 2;
    }
  }
  // With no module named, the control's default module is registered.
  if (request.module.empty()) request.module = control::defaultControlModule();
  request.module = absolutePath(request.module);
  const char* verb = request.unregister ? "unregister" : "register";

  // The hive is checked before the module is loaded, so a hive that cannot take the change leaves
  // both hive and module untouched.
  const platform::HiveCheck hive = platform::checkRegistryHive(true);
  if (hive.status != ERROR_SUCCESS)
    return fail(std::string("cannot ") + verb + " " + request.module + ": " + hive.reason);
  const UniqueModule module(LoadLibraryA(request.module.c_str()));
  if (!module) return fail("cannot load " + request.module);
  const char* exportName = request.unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // Both exports take no arguments and return an HRESULT, matching ServerProc.
  const auto entry = reinterpret_cast<ServerProc>(GetProcAddress(module.get(), exportName));
  if (!entry)
    return fail(request.module + " is not a self-registering server (it has no " + exportName + ")");

  const HRESULT result = entry();
  const std::string line = meaning(result, request, hive.path);
  // Success goes to stdout and failure to stderr, the code as eight hex digits, e.g. S_OK prints
  // 0x00000000.
  std::fprintf(SUCCEEDED(result) ? stdout : stderr, "0x%08X %s\n", static_cast<unsigned>(result),
               line.c_str());
  if (SUCCEEDED(result)) return 0;
  // After a failure the hive is checked again, and any problem it now has is reported as well.
  if (const auto after = platform::checkRegistryHive(true); after.status != ERROR_SUCCESS)
    std::fprintf(stderr, "quorlin: %s\n", after.reason.c_str());
  return 1;
}

}  // namespace quorlin::cli
