// The plug-in's three calls as C++: the descriptor, the table check, and the
// making of one page with its layout kept in the request's document state.
#pragma once

#include <cstdint>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/filters/plugin_records.h"

namespace quorlin::dbf {

void describeFilter(FilterDescriptor& descriptor);

// Fills the information fields when `request` names a table; a failed check
// leaves the record as it was.
Status describeDocument(FileRequest& request);

// Makes page `pageIndex`. Page 0 lays the whole document out and replaces
// the page table, page count and document state; a later page needs them,
// and an index below the page count. On failure nothing made for the request
// is left behind: page 0 clears the three fields, a later page's entry keeps
// no image.
// Page 0 of a table with bytes after its last whole record warns of them.
Expected<Warning> makeDocumentPage(FileRequest& request, uint16_t pageIndex);

}  // namespace quorlin::dbf
