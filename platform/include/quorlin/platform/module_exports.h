// Every module that is bound by ordinal publishes a table of its ordinals.
// The runtime's GetProcAddress reads it to resolve an ordinal to an export.
#pragma once

#include "quorlin/platform/win_types.h"

struct QuorlinOrdinal {
  WORD ordinal;
  const char* name;
};

// The table's symbol name; the table ends with an entry whose name is null.
#define QUORLIN_ORDINAL_TABLE_SYMBOL "QuorlinOrdinalTable"

// Usage, in exactly one source file of a module:
//   QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetFileInfo"});
#define QUORLIN_ORDINAL_TABLE(...)                                                  \
  extern "C" QUORLIN_EXPORT const QuorlinOrdinal QuorlinOrdinalTable[] = {__VA_ARGS__, \
                                                                        {0, nullptr}}
