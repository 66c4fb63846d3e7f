/*
 * Builds dBase table images from a TableContent description, wraps one file's FileRequest in a
 * Document that calls describeDocument and makeDocumentPage, and reads drawing lists back. The
 * usual flow is makeTable, then tableBytes, then a file on disk, then Document::info or
 * Document::page, then pageWords, pageText or listTexts. Document owns every block the plug-in
 * puts into its request and frees them all in its destructor.
 */
#include "dbf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dbf_document.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/drawing_list.h"
#include "quorlin/filters/drawing_list_text.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::dbf::test {

TableContent makeTable(std::vector<FieldDef> fields, std::vector<std::vector<std::string>> records) {
  TableContent content;
  content.fields = std::move(fields);
  content.records = std::move(records);
  return content;
}

// Layout: a 32-byte header (version at 0, record count u32 at 4, header length u16 at 8, record
// length u16 at 10), one 32-byte descriptor per field (name, type at 11, length at 16), then 0x0D.
// After that come the records, each with a space flag, and finally the tail.
std::vector<uint8_t> tableBytes(const TableContent& content) {
  // Default for one field: 32 + 32 + 1 = 65.
  const uint16_t headerLength =
      content.headerLength.value_or(static_cast<uint16_t>(32 + 32 * content.fields.size() + 1));
  std::vector<uint8_t> bytes(32, 0);
  bytes[0] = content.version;
  putU32(&bytes[4], static_cast<uint32_t>(content.records.size()));
  putU16(&bytes[8], headerLength);
  // Starts at 1 to count the deletion flag byte of each record.
  size_t recordLength = 1;
  for (const FieldDef& field : content.fields) {
    std::vector<uint8_t> descriptor(32, 0);
    // Names longer than 11 bytes are cut. Shorter names stay NUL-padded by the zeroed descriptor.
    std::copy_n(field.name.begin(), std::min<size_t>(field.name.size(), 11), descriptor.begin());
    descriptor[11] = static_cast<uint8_t>(field.type);
    descriptor[16] = field.length;
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    recordLength += field.length;
  }
  putU16(&bytes[10], static_cast<uint16_t>(recordLength));
  bytes.push_back(0x0D);
  // The header is padded with zeros up to the declared length, then cut to it. A declared length
  // of 33 with one field leaves only the first byte of its descriptor.
  bytes.resize(std::max<size_t>(bytes.size(), headerLength), 0);
  bytes.resize(headerLength);
  for (const auto& record : content.records) {
    bytes.push_back(' ');
    for (size_t f = 0; f < content.fields.size(); ++f) {
      // A missing value becomes empty; values are then padded with spaces or cut to the field
      // length.
      std::string value = f < record.size() ? record[f] : "";
      value.resize(content.fields[f].length, ' ');
      bytes.insert(bytes.end(), value.begin(), value.end());
    }
  }
  // The tail is appended raw: by default the 0x1A end mark, or the bytes of a partial record.
  bytes.insert(bytes.end(), content.tail.begin(), content.tail.end());
  return bytes;
}

std::vector<std::vector<std::string>> repeatedRecords(size_t count, size_t fields, const std::string& value) {
  return std::vector<std::vector<std::string>>(count, std::vector<std::string>(fields, value));
}

// Reads whole 4-byte words only. Trailing bytes that do not fill a word are dropped, so a 30-byte
// block yields 7 words.
std::vector<uint32_t> listWords(HGLOBAL list) {
  GlobalLockGuard lock(list);
  std::vector<uint32_t> words;
  const ByteReader reader(lock.bytes());
  for (size_t at = 0; at + 4 <= lock.size(); at += 4) words.push_back(*reader.u32(at));
  return words;
}

// Only the file name is set; every other request field keeps its zero value.
Document::Document(const std::string& path) { copyText(request_.fileName, path.c_str()); }

// Only pageCount entries are freed; entries of pages never drawn hold a zero image. The state
// block is freed whether or not a page table exists.
Document::~Document() {
  if (request_.pageTable != 0) {
    for (int32_t i = 0; i < request_.pageCount; ++i) GlobalFree(entry(i).image);
    GlobalFree(request_.pageTable);
  }
  GlobalFree(request_.docState);
}

// The refusal kind is stored so tests can check it after info() returns false. A success clears
// it.
bool Document::info() {
  const Status described = describeDocument(request_);
  refusal_ = described ? std::nullopt : std::optional<ErrorKind>(described.error().kind);
  return described.ok();
}

bool Document::page(uint16_t index) {
  const auto made = makeDocumentPage(request_, index);
  refusal_ = made ? std::nullopt : std::optional<ErrorKind>(made.error().kind);
  return made.ok();
}

// Returns a zeroed entry when the index falls outside the table block. For example, with three
// entries, index 3 needs 4×sizeof(PageEntry) bytes, which is more than the block holds. The bytes
// are copied out rather than read in place.
PageEntry Document::entry(int32_t index) const {
  GlobalLockGuard lock(request_.pageTable);
  PageEntry entry{};
  if (index >= 0 && static_cast<size_t>(index + 1) * sizeof(PageEntry) <= lock.size())
    std::copy_n(lock.data() + index * sizeof(PageEntry), sizeof(PageEntry), reinterpret_cast<uint8_t*>(&entry));
  return entry;
}

// The six state words come back in stored order (recordCount, rowsPerPage, charWidth, rowHeight,
// pageWidth, pageHeight), each read as signed.
std::vector<int32_t> Document::docState() const {
  std::vector<int32_t> values;
  for (uint32_t word : listWords(request_.docState)) values.push_back(static_cast<int32_t>(word));
  return values;
}

std::vector<uint32_t> Document::pageWords(int32_t index) const { return listWords(entry(index).image); }

std::string Document::pageText(int32_t index) const { return formatDrawingList(pageWords(index)); }

// Walks the list command by command until END or the last word. A TEXT holds x, y and a word
// count, followed by that many words of text packed four bytes per word, low byte first; the text
// is cut at its first NUL. Every TEXT seen before the first COLOR is counted as a value.
ListTexts listTexts(const std::vector<uint32_t>& words) {
  ListTexts result;
  bool sawColor = false;
  size_t at = 0;
  while (at < words.size() && words[at] != CMD_END) {
    const auto operands = drawingCommandOperands(words[at]);
    // Without a known operand count the walk cannot find the next command, so it stops here.
    if (!operands) {
      ADD_FAILURE() << "unknown command at word " << at;
      break;
    }
    size_t count = *operands;
    if (words[at] == CMD_COLOR) sawColor = true;
    if (words[at] == CMD_TEXT) {
      count += words[at + 3];
      std::string bytes;
      for (size_t w = 0; w < words[at + 3]; ++w)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(words[at + 4 + w] >> shift));
      result.texts.push_back({static_cast<int32_t>(words[at + 1]), static_cast<int32_t>(words[at + 2]),
                              bytes.substr(0, bytes.find('\0'))});
      if (!sawColor) ++result.valueCount;
    }
    // Skips the command word and all its operands, including a TEXT's text words.
    at += 1 + count;
  }
  return result;
}

}  // namespace quorlin::dbf::test
