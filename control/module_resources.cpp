/*
 * Reads a numbered string resource from whichever module contains a given address, yielding
 * nothing when either lookup fails.
 */
#include "module_resources.h"

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/resources.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::control {

std::optional<std::string> moduleString(const void* address, UINT id) {
  HMODULE handle = 0;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          static_cast<const char*>(address), &handle))
    return std::nullopt;
  const UniqueModule module(handle);
  char text[256];
  // Longer strings come back cut to 255 characters; zero means there is no such string.
  if (LoadStringA(module.get(), id, text, sizeof text) <= 0) return std::nullopt;
  return std::string(text);
}

}  // namespace quorlin::control
