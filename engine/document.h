// One document the engine has opened for a control's document record: the
// filter that read it and everything the filter handed over, which the
// engine owns from a successful load until the document is closed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "quorlin/engine/records.h"
#include "quorlin/filters/plugin_records.h"

namespace quorlin::engine {

class Document {
 public:
  explicit Document(size_t filterIndex) : filterIndex_(filterIndex) {}
  ~Document() { releasePictures(); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  size_t filterIndex() const { return filterIndex_; }
  bool loaded() const { return loaded_; }
  uint16_t kind() const { return kind_; }
  int32_t pageCount() const { return pageCount_; }

  // Takes ownership of what a successful load put into the record.
  void adoptLoad(const DocumentRecord& record);
  // Takes the page table and layout a later document page call may have replaced.
  void adoptPages(const DocumentRecord& record);
  // Puts the engine's handles back into the record before a plug-in page call.
  void restoreInto(DocumentRecord& record) const;

  // The page's entry, or nothing when the page is out of range.
  std::optional<PageEntry> page(int32_t index) const;

  // Gives every page stored top-down (a negative height) its height as a
  // count of rows, and its bounds from the top down.
  void takePageHeightsUpright();

  // Frees every picture, palette, the page table and the layout block.
  void releasePictures();

  void setRotation(int32_t page, int degrees) { rotations_[page] = degrees; }

 private:
  size_t filterIndex_;
  bool loaded_ = false;
  uint16_t kind_ = 0;
  int32_t pageCount_ = 0;
  HGLOBAL pageTable_ = 0;
  HGLOBAL docState_ = 0;
  std::map<int32_t, int> rotations_;
};

}  // namespace quorlin::engine
