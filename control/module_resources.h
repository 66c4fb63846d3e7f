// The control module's resources by number, and reading its strings.
#pragma once

#include <optional>
#include <string>

#include "quorlin/platform/win_types.h"

namespace quorlin::control {

constexpr UINT IDS_QUORLIN = 1;               // "Quorlin Control"
constexpr UINT IDS_QUORLIN_PPG = 2;           // "Quorlin Property Page"
constexpr UINT IDS_QUORLIN_PPG_CAPTION = 200;  // "General"
constexpr UINT IDB_QUORLIN = 1;               // the toolbox bitmap

// String `id` of the module holding `address`; nothing when that module
// has no such string.
std::optional<std::string> moduleString(const void* address, UINT id);

}  // namespace quorlin::control
