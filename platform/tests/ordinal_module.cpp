// A module for the loader tests: two exports, published under ordinals.
#include "quorlin/platform/module_exports.h"

extern "C" QUORLIN_EXPORT int WINAPI AddNumbers(int a, int b) { return a + b; }
extern "C" QUORLIN_EXPORT int WINAPI ModuleMarker() { return 4242; }

QUORLIN_ORDINAL_TABLE({7, "AddNumbers"}, {9, "ModuleMarker"});
