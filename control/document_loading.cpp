// Document loading: the engine start, opening FileName through the filter
// its extension names, pages, the engine's progress and aborting.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

// Only the first three characters are compared, so the text "tiff" picks a filter whose extension
// is "TIF".
constexpr size_t EXTENSION_CHARS_COMPARED = 3;
constexpr int32_t ENGINE_START_FLAGS = 0xFFFF;
constexpr int32_t OPEN_MODE = 1;
// Written to the caller's status when the engine refuses to open the file. A load failure passes
// the engine's own code instead.
constexpr int32_t STATUS_REFUSED = -3;

// Equal in the first three characters without regard to case; a shorter
// text must match the extension up to and including its end.
bool extensionMatches(const char (&extension)[260], const std::string& text) {
  // For extension "PS" and text "ps", the third step compares the two terminators and returns
  // true. For "PS" and "psd", it compares '\0' with 'd' and fails.
  for (size_t i = 0; i < EXTENSION_CHARS_COMPARED; ++i) {
    const char wanted = i < text.size() ? text[i] : '\0';
    const unsigned char a = static_cast<unsigned char>(extension[i]);
    const unsigned char b = static_cast<unsigned char>(wanted);
    if (std::tolower(a) != std::tolower(b)) return false;
    if (a == '\0') return true;
  }
  return true;
}

}  // namespace

int32_t CQuorlinCtrl::StartEngineAndFilters() {
  // The buffer is zeroed and one longer than the copy limit, so the folder handed to the engine is
  // always terminated, even when m_filterPath is cut.
  char folder[MAX_PATH_CHARS + 1] = {};
  m_filterPath.copy(folder, MAX_PATH_CHARS);
  GetEngine().EngineStart(folder, ENGINE_START_FLAGS, 0, m_settingsKey.get());
  m_engineRunning = true;
  m_filterCount = 0;
  m_filters = GetEngine().GetFilterList(&m_filterCount);
  // A null list, or a count of zero or below, counts as no filters. The count is forced to 0 so
  // later loops over m_filters run no times, and m_engineStarted keeps its old value.
  if (!m_filters || m_filterCount <= 0) {
    m_filterCount = 0;
    return 0;
  }
  m_engineStarted = TRUE;
  return 1;
}

void CQuorlinCtrl::CloseCurrentDocument() {
  if (!IsDocumentLoaded()) return;
  // The customisation hook hears of the close before the engine releases the document.
  GetHook().HookDocumentClosing(&m_doc);
  GetEngine().CloseDocument(&m_doc);
}

// A FileName longer than the record's 259 characters is refused like an
// empty one: cutting it would open some other file.
int32_t CQuorlinCtrl::OpenDocumentFile(int32_t* viewStatus) {
  int32_t ignored = 0;
  // A null viewStatus is replaced by a local, so the rest can write status unconditionally. The
  // returns before the engine call leave it untouched.
  int32_t& status = viewStatus ? *viewStatus : ignored;
  if (m_filterCount == 0) return 0;
  CloseCurrentDocument();
  // Clearing the record drops the old document's fields and also supplies the terminator after the
  // copied name.
  m_doc = DocumentRecord{};
  if (m_fileName.empty() || m_fileName.size() > MAX_PATH_CHARS) return 0;
  std::memcpy(m_doc.fileName, m_fileName.data(), m_fileName.size());
  // A zero from the hook vetoes the open, after the previous document has already been closed.
  if (!GetHook().HookDocumentOpening(&m_doc)) return 0;
  const size_t dot = m_fileName.find_last_of('.');
  // A name without a dot, or whose extension no filter matches, passes filter -1 to the engine.
  const int32_t filter =
      dot == std::string::npos ? -1 : FindFilterForExtension(m_fileName.substr(dot + 1));
  m_doc.openFlags = (m_noWarningBoxes ? OPEN_NO_WARNING_BOXES : 0u) |
                    (m_ditherAllPictures ? OPEN_DITHER_ALL_PICTURES : 0u);
  if (!GetEngine().OpenDocument(filter, &m_doc, OPEN_MODE)) {
    status = STATUS_REFUSED;
    return 0;
  }
  // The progress procedure and its context are set after OpenDocument and before LoadDocument, so
  // loading progress reaches ProgressCallback with this control's pointer handle.
  m_doc.cleared264 = 0;
  m_doc.progressProc = m_progressProcHandle.get();
  m_doc.progressContext = m_selfHandle.get();
  if (const int32_t loaded = GetEngine().LoadDocument(&m_doc); loaded != 0) {
    status = loaded;
    return 0;
  }
  status = 0;
  // A zero-sized document returns 0 with status already 0 and the view left unchanged.
  if (m_doc.width == 0 || m_doc.height == 0) return 0;
  m_palette = GetEngine().GetDocumentPalette(&m_doc, 0);
  m_zoom = 1.0;
  m_originX = 0.0;
  m_originY = 0.0;
  m_pageNumber = 0;
  GetEngine().GetPageSize(&m_doc, 0, &m_pageWidth, &m_pageHeight);
  return 1;
}

int32_t CQuorlinCtrl::FindFilterForExtension(const std::string& extension) const {
  for (int32_t i = 0; i < m_filterCount; ++i)
    if (extensionMatches(m_filters[i].extension, extension)) return i;
  return -1;
}

bool CQuorlinCtrl::IsDocumentLoaded() const {
  return m_doc.kind != 0 && (m_doc.pageTable != 0 || m_doc.drawingData != 0 || m_doc.loadedData != 0);
}

bool CQuorlinCtrl::IsPagedDocument() const {
  return m_doc.kind == KIND_DOCUMENT || (m_doc.kind == KIND_MONO_RASTER && m_doc.pageCount > 1);
}

int32_t CQuorlinCtrl::GetNumPages() const {
  switch (m_doc.kind) {
    case KIND_COLOR_RASTER:
    case KIND_MONO_RASTER:
    case KIND_DOCUMENT: return m_doc.pageCount;
    case KIND_DRAWING:
    case KIND_DRAWING_EX: return m_doc.drawingPageCount;
    case KIND_LOADED_DATA: return m_doc.loadedPageCount;
    default: return 0;
  }
}

void CQuorlinCtrl::OnPageNumberChanged() {
  // With no document GetNumPages is 0, so every page number is ignored.
  if (m_pageNumber < 0 || m_pageNumber >= GetNumPages()) return;
  if (m_doc.kind == KIND_DRAWING || m_doc.kind == KIND_DRAWING_EX)
    GetEngine().SelectDrawingPage(&m_doc, m_pageNumber);
  else
    GetEngine().SelectPage(&m_doc, m_pageNumber);
  RequestRefresh();
  SetModifiedFlag();
}

void CQuorlinCtrl::AbortOperation() {
  m_abortRequested = TRUE;
  if (!m_busy) m_pendingAction = 0;
}

int32_t CQuorlinCtrl::OnEngineProgress(int32_t percent) {
  // Percent is capped only from above, at 100. The reply is 0 once an abort was requested, 1
  // otherwise.
  FireEvent(EVENT_PROGRESS, {com::Variant(static_cast<int16_t>(std::min(percent, 100)))});
  return m_abortRequested ? 0 : 1;
}

// Called by the engine with the control's pointer handle as context.
int32_t WINAPIV CQuorlinCtrl::ProgressCallback(int32_t context, int32_t, int32_t percent) {
  auto* control = static_cast<CQuorlinCtrl*>(QuorlinResolvePointer(static_cast<DWORD>(context)));
  // An unresolved handle gets 1 and fires no event.
  if (!control) return 1;
  try {
    return control->OnEngineProgress(percent);
  } catch (...) {
    return 0;
  }
}

}  // namespace quorlin::control
