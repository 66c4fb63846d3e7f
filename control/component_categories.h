// The control's component categories, written through the runtime's
// component category manager (its standard class, asked in-process for the
// category registration interface).
#pragma once

#include <string_view>

#include "quorlin/platform/comcat.h"

namespace quorlin::control {

constexpr LCID CATEGORY_LOCALE = 0x0409;
constexpr const char* SAFE_FOR_SCRIPTING_DESCRIPTION = "Controls that are safely scriptable";
constexpr const char* SAFE_FOR_INITIALIZING_DESCRIPTION =
    "Controls safely initializable from persistent data";

// The record a category is created with: its identifier, locale 0x0409 and
// the description, cut to 127 characters and terminated.
CATEGORYINFO categoryInfo(const CATID& catid, std::string_view description);

// Each fails with the manager's own failure, or the one of its creation
// when the runtime cannot make it.
HRESULT CreateComponentCategory(const CATID& catid, std::string_view description);
HRESULT RegisterCLSIDInCategory(const CLSID& clsid, const CATID& catid);
HRESULT UnRegisterCLSIDInCategory(const CLSID& clsid, const CATID& catid);

}  // namespace quorlin::control
