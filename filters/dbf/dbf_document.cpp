/*
 * Turns a dBase table into pages for the engine's request record. describeDocument only checks the
 * header and clears the record's page fields. Page 0 opens the table, lays it out, builds a page
 * table (one entry per page) and a document-state block that holds the encoded layout, and draws
 * page 0. Only when every step succeeds does it hand the three results to the request. A later
 * page decodes the layout from that state block, reopens the table and draws into its own entry,
 * so page 0 must be made first. Each call opens the table anew.
 */
#include "dbf_document.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dbf_table.h"
#include "grid_page.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::dbf {

namespace {

constexpr uint16_t FILTER_VERSION = 0x0220;

// The file name field need not hold a NUL; never read past it.
std::string requestPath(const FileRequest& request) {
  return std::string(request.fileName, strnlen(request.fileName, sizeof request.fileName));
}

// One page request: the open table, the layout and the blocks being made.
class PageRequest {
 public:
  explicit PageRequest(FileRequest& request) : request_(request) {}

  // Until the end, the new blocks stay owned by their UniqueGlobal holders, so any early return
  // frees them and leaves the request untouched.
  Expected<Warning> makeFirstPage() {
    auto table = DbfTable::open(requestPath(request_).c_str());
    if (!table) return table.error();
    auto layout = layOutDocument(*table);
    if (!layout) return layout.error();
    const uint32_t pages = layout->pageCount();

    // Widening to size_t keeps the entry count times the entry size from wrapping; layOutDocument
    // refuses a table with no records, so pages is at least 1.
    UniqueGlobal pageTable = allocateGlobal(size_t{pages} * sizeof(PageEntry), true);
    UniqueGlobal docState = allocateGlobal(DOC_STATE_BYTES, true);
    if (!pageTable || !docState) return fail(ErrorKind::OutOfMemory, "cannot allocate the page table or the document state");
    {
      // Both locks live in this inner scope, so they are dropped before page 0 is drawn and the
      // table is relocked afterwards.
      GlobalLockGuard entries(pageTable.get());
      GlobalLockGuard state(docState.get());
      if (!entries || !state) return fail(ErrorKind::OutOfMemory, "cannot lock the page table or the document state");
      for (PageEntry& entry : pageEntries(entries, pages)) {
        entry.width = layout->pageWidth;
        entry.height = layout->pageHeight;
      }
      // These bytes are what laidOutDocument decodes when a later page is asked for.
      const auto encoded = encodeDocState(*layout);
      std::copy(encoded.begin(), encoded.end(), state.data());
    }
    auto list = drawGridPage(*table, *layout, 0);
    if (!list) return list.error();
    {
      GlobalLockGuard entries(pageTable.get());
      // The list handle moves into entry 0, which owns it from here on.
      pageEntries(entries, pages)[0].image = list->release();
    }
    // The request takes the three fields only after page 0 exists, so a half-made document is
    // never reported.
    request_.pageCount = static_cast<int32_t>(pages);
    request_.pageTable = pageTable.release();
    request_.docState = docState.release();
    // Stray bytes do not stop the page. For example, a record length of 10 with 25 bytes after the
    // header gives 2 records and a warning about the last 5 bytes.
    if (table->strayBytes() == 0) return Warning{};
    return Warning(fail(ErrorKind::CutShort, "the last " + groupedNumber(table->strayBytes()) +
                                                 " bytes are not a whole record and are not shown"));
  }

  // Reads the layout first, which also checks that page 0 set all three fields, and only then
  // tests the index against the page count.
  Expected<Warning> makeLaterPage(uint16_t pageIndex) {
    auto layout = laidOutDocument();
    if (!layout) return layout.error();
    if (pageIndex >= request_.pageCount) return fail(ErrorKind::OverLimit, "the page index is beyond the page count");
    GlobalLockGuard entries(request_.pageTable);
    // The block and the count both come from the caller's record, so the block must hold at least
    // pageCount entries before any is indexed.
    if (!entries || entries.size() / sizeof(PageEntry) < static_cast<uint32_t>(request_.pageCount))
      return fail(ErrorKind::Malformed, "the page table does not hold the page count's entries");
    PageEntry& entry = pageEntries(entries, static_cast<uint32_t>(request_.pageCount))[pageIndex];
    // Cleared before drawing, so a failed draw leaves this entry with no image.
    entry.image = 0;
    // Unlocked while the table is read and drawn, then locked again to store the result.
    entries.unlock();

    auto table = DbfTable::open(requestPath(request_).c_str());
    if (!table) return table.error();
    auto list = drawGridPage(*table, *layout, pageIndex);
    if (!list) return list.error();
    GlobalLockGuard relocked(request_.pageTable);
    if (!relocked) return fail(ErrorKind::Malformed, "cannot lock the page table");
    pageEntries(relocked, static_cast<uint32_t>(request_.pageCount))[pageIndex].image = list->release();
    return Warning{};
  }

 private:
  // Views the locked bytes as count entries; callers first make sure the block is that large.
  static std::span<PageEntry> pageEntries(const GlobalLockGuard& lock, uint32_t count) {
    return {reinterpret_cast<PageEntry*>(lock.data()), count};
  }

  Expected<DocumentLayout> laidOutDocument() const {
    // Any of the three left at zero or below means page 0 was never made, or failed and cleared
    // them.
    if (request_.docState == 0 || request_.pageTable == 0 || request_.pageCount <= 0)
      return fail(ErrorKind::Malformed, "no page 0 was made for this document");
    GlobalLockGuard state(request_.docState);
    if (!state) return fail(ErrorKind::Malformed, "the document state is not a block");
    return decodeDocState(state.bytes());
  }

  // Refers to the caller's record, so a PageRequest must not outlive it.
  FileRequest& request_;
};

}  // namespace

void describeFilter(FilterDescriptor& descriptor) {
  copyText(descriptor.designer, "Marrowby");
  copyText(descriptor.name, "dBase III DBF");
  descriptor.version = FILTER_VERSION;
  copyText(descriptor.extension, "DBF");
  copyText(descriptor.fileTypeText, "(*.DBF) dBase III DBF");
  descriptor.kind = KIND_DOCUMENT;
  descriptor.hasSetup = 0;
}

// Every write to the record comes after the probe succeeds, so a failed probe leaves the record as
// it was. Clearing the state and table makes a later page fail until page 0 is made.
Status describeDocument(FileRequest& request) {
  auto size = probeTable(requestPath(request).c_str());
  if (!size) return size.error();
  // probeTable refuses files larger than DBF_MAX_FILE_BYTES, so the size fits in 32 bits.
  request.fileSize = static_cast<uint32_t>(*size);
  request.docState = 0;
  request.pageTable = 0;
  request.kind = KIND_DOCUMENT;
  copyText(request.formatText, "dBase DBF");
  copyText(request.compressionText, "");
  return ok();
}

Expected<Warning> makeDocumentPage(FileRequest& request, uint16_t pageIndex) {
  PageRequest page(request);
  if (pageIndex != 0) return page.makeLaterPage(pageIndex);
  auto status = page.makeFirstPage();
  // The failed attempt's blocks were already freed by their holders; zeroing the fields keeps the
  // record from naming them.
  if (!status) {
    request.pageCount = 0;
    request.pageTable = 0;
    request.docState = 0;
  }
  return status;
}

}  // namespace quorlin::dbf
