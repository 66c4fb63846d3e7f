// Small tables made for tests, and a document opened through the plug-in's
// calls that frees everything they made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"

namespace quorlin::dbf::test {

struct FieldDef {
  std::string name;  // up to 11 bytes, copied as they are
  char type = 'C';
  uint8_t length = 1;
};

struct TableContent {
  std::vector<FieldDef> fields;
  // Each record's values in field order, padded with spaces or cut to the field's length.
  std::vector<std::vector<std::string>> records;
  uint8_t version = 0x03;
  std::optional<uint16_t> headerLength;  // default: 32 + 32 per field + 1
  std::vector<uint8_t> tail = {0x1A};
};

TableContent makeTable(std::vector<FieldDef> fields, std::vector<std::vector<std::string>> records = {});

std::vector<uint8_t> tableBytes(const TableContent& content);

// `count` records of one value per field, each value `fill` repeated.
std::vector<std::vector<std::string>> repeatedRecords(size_t count, size_t fields, const std::string& value);

// The list's words, up to the end of its block.
std::vector<uint32_t> listWords(HGLOBAL list);

// A document made by the core calls on one file; frees its page table, every
// page picture and its state on destruction.
class Document {
 public:
  explicit Document(const std::string& path);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  FileRequest& request() { return request_; }
  bool info();
  bool page(uint16_t index);
  // The kind of the last refusal of info() or page().
  std::optional<ErrorKind> refusal() const { return refusal_; }
  PageEntry entry(int32_t index) const;
  std::vector<int32_t> docState() const;
  // The page's drawing list as `quorlin drawlist` prints it.
  std::string pageText(int32_t index) const;
  std::vector<uint32_t> pageWords(int32_t index) const;

 private:
  FileRequest request_{};
  std::optional<ErrorKind> refusal_;
};

// One TEXT command of a list.
struct DrawnText {
  int32_t x;
  int32_t y;
  std::string text;
};
// The TEXT commands of a list in order, and how many came before its first COLOR.
struct ListTexts {
  std::vector<DrawnText> texts;
  size_t valueCount = 0;
};
ListTexts listTexts(const std::vector<uint32_t>& words);

}  // namespace quorlin::dbf::test
