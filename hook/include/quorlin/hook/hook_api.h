// The customisation library's entry points, as the control binds them by ordinal.
#pragma once

#include <cstdint>

#include "quorlin/engine/records.h"
#include "quorlin/platform/win_types.h"

namespace quorlin::hook_ordinal {
constexpr WORD HookAbout = 1;
constexpr WORD HookDocumentClosing = 3;
constexpr WORD HookDocumentOpening = 6;
constexpr WORD HookGetText = 8;
}  // namespace quorlin::hook_ordinal

// Text numbers of HookGetText: Filters dialog labels, then context-menu items.
constexpr int32_t HOOK_TEXT_FIRST = 1;
constexpr int32_t HOOK_TEXT_LAST_DIALOG = 12;
constexpr int32_t HOOK_TEXT_FIRST_MENU = 13;
constexpr int32_t HOOK_TEXT_LAST = 23;

extern "C" {

// Nonzero: the About box was shown here; 0: the control shows its own.
QUORLIN_EXPORT int32_t WINAPI HookAbout(HANDLE window);
QUORLIN_EXPORT int32_t WINAPI HookDocumentClosing(quorlin::DocumentRecord* record);
// 0 stops the open quietly; nonzero lets it go on.
QUORLIN_EXPORT int32_t WINAPI HookDocumentOpening(quorlin::DocumentRecord* record);
// Nonzero: `buffer` holds the NUL-terminated text of `number`.
QUORLIN_EXPORT int32_t WINAPI HookGetText(int32_t number, char* buffer, int32_t size);

}  // extern "C"

namespace quorlin::hook_proc {
using HookAbout = decltype(&::HookAbout);
using HookDocumentClosing = decltype(&::HookDocumentClosing);
using HookDocumentOpening = decltype(&::HookDocumentOpening);
using HookGetText = decltype(&::HookGetText);
}  // namespace quorlin::hook_proc
