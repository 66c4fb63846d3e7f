// quorlin --version: the version information of the control module beside
// quorlin, read from the module file.
#include <cstdio>
#include <string>
#include <vector>

#include "module_commands.h"
#include "quorlin/control/host.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/resources.h"

namespace quorlin::cli {
namespace {

std::string versionText(DWORD high, DWORD low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
         std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

// Looks up a named string under the translation set by `QUORLIN_VERSION_TRANSLATION`. It returns
// "-" when the string is absent or empty. The text is copied out of `block` into the returned
// string.
std::string versionString(const std::vector<uint8_t>& block, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::string query = std::string("\\StringFileInfo\\" QUORLIN_VERSION_TRANSLATION "\\") + name;
  if (!VerQueryValueA(block.data(), query.c_str(), &value, &length) || length == 0) return "-";
  return static_cast<const char*>(value);
}

}  // namespace

// Reads the version block of the control module beside quorlin. A zero size is tested first, so an
// empty block is never read. Failure to fetch the block, or a root value smaller than
// `VS_FIXEDFILEINFO`, ends in one error line and exit 1.
int runVersion() {
  const std::string module = control::defaultControlModule();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(module.c_str(), &handle);
  std::vector<uint8_t> block(size);
  void* fixedData = nullptr;
  UINT fixedLength = 0;
  if (size == 0 || !GetFileVersionInfoA(module.c_str(), handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &fixedData, &fixedLength) ||
      fixedLength < sizeof(VS_FIXEDFILEINFO)) {
    std::fprintf(stderr, "quorlin: cannot read the version information of %s\n", module.c_str());
    return 1;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedData);
  const std::pair<const char*, std::string> lines[] = {
      {"module", module},
      {"file version", versionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS)},
      {"product version", versionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS)},
      {"description", versionString(block, "FileDescription")},
      {"product name", versionString(block, "ProductName")},
      {"internal name", versionString(block, "InternalName")},
      {"file name", versionString(block, "OriginalFilename")},
      {"company", versionString(block, "CompanyName")},
  };
  // A heading line comes first, then one line per entry with its label padded to 16 columns.
  std::printf("quorlin, the command-line host of the %s\n", versionString(block, "ProductName").c_str());
  for (const auto& [label, text] : lines) std::printf("%-16s %s\n", label, text.c_str());
  return 0;
}

}  // namespace quorlin::cli
