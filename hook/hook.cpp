// The customisation library: English texts for the Filters dialog and the
// context menu, every document allowed, the About box left to the control.
#include <cstring>
#include <iterator>

#include "quorlin/hook/hook_api.h"
#include "quorlin/platform/module_exports.h"

namespace {

// Index is the text number minus one, so "Description" is text 1 at index 0. Entries 1 to 12 are
// the Filters dialog labels and 13 to 23 the context-menu items, matching the HOOK_TEXT_* bounds.
constexpr const char* TEXTS[] = {
    "Description",           // 1  description group box
    "Filter name:",          // 2
    "File type:",            // 3
    "Extension:",            // 4
    "Designer:",             // 5
    "Version:",              // 6
    "Configuration",         // 7  configuration group box
    "Search priority:",      // 8
    "Setup...",              // 9
    "Exclude from search",   // 10
    "Filters:",              // 11 filter-list label
    "Close",                 // 12
    "Zoom All",              // 13
    "Zoom Window",           // 14
    "Zoom Width",            // 15
    "Pan",                   // 16
    "Print",                 // 17
    "Zoom Up",               // 18
    "Zoom Down",             // 19
    "Previous Page",         // 20
    "Next Page",             // 21
    "Filters...",            // 22
    "About...",              // 23
};
// Fails the build when a text number is added without its text, or a text without its number.
static_assert(std::size(TEXTS) == HOOK_TEXT_LAST);

}  // namespace

extern "C" {

// Returning 0 leaves the About box to the control.
int32_t WINAPI HookAbout(HANDLE) { return 0; }

int32_t WINAPI HookDocumentClosing(quorlin::DocumentRecord*) { return 1; }

// Returns 1 for every record, so no document is ever stopped.
int32_t WINAPI HookDocumentOpening(quorlin::DocumentRecord*) { return 1; }

int32_t WINAPI HookGetText(int32_t number, char* buffer, int32_t size) {
  // Checks the range 1 to 23 before indexing TEXTS, and rejects a null buffer or a size below 1.
  if (number < HOOK_TEXT_FIRST || number > HOOK_TEXT_LAST || !buffer || size <= 0) return 0;
  const char* text = TEXTS[number - 1];
  // Copies at most size - 1 characters so the terminator always fits. For example, "Description"
  // into a size of 5 keeps "Desc".
  const size_t length = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return 1;
}

}  // extern "C"

// These ordinals must equal the hook_ordinal constants, because the control binds these entry
// points by number.
QUORLIN_ORDINAL_TABLE({1, "HookAbout"}, {3, "HookDocumentClosing"}, {6, "HookDocumentOpening"},
                      {8, "HookGetText"});
