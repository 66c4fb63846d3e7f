// Where a module lies. The control finds the engine and the customisation
// library beside itself, and hosts find the control and the plug-ins beside
// the runtime, so every module of a build or an installation shares a folder.
#pragma once

#include <optional>
#include <string>

#include "quorlin/platform/win_types.h"

namespace quorlin::platform {

// The folder (real path, no trailing '/') of the shared library or program
// whose code or data holds `address`; nothing when no loaded module holds it
// or its file cannot be named.
QUORLIN_EXPORT std::optional<std::string> moduleFolderOf(const void* address);

}  // namespace quorlin::platform
