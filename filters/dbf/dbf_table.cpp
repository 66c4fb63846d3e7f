/*
 * Opens and checks a dBase III table and works out its record layout. readCheckedHeader caps the
 * file size and tests the 32-byte header. open takes the header length from it, and
 * readDescriptors reads one 32-byte descriptor per field to fill the fields, column starts and
 * total width. It then splits the bytes after the header into whole records and stray bytes.
 * forEachRecord later seeks past headerLength_ to read records.
 */
#include "dbf_table.h"

#include <algorithm>
#include <array>

#include "quorlin/filters/byte_reader.h"

namespace quorlin::dbf {

namespace {

// Both low bits of the first header byte must be set.
constexpr uint8_t VERSION_MASK = 3;
constexpr size_t HEADER_LENGTH_OFFSET = 8;
constexpr size_t RESERVED_FIRST = 12;
constexpr size_t RESERVED_END = 28;  // bytes 28 and 29 may hold anything
constexpr size_t RESERVED_TAIL = 30;
constexpr size_t TYPE_OFFSET = 11;
constexpr size_t LENGTH_OFFSET = 16;

Expected<std::array<uint8_t, DBF_HEADER_BYTES>> readCheckedHeader(InputFile& file) {
  // The size is tested first, so every later 32-bit use of the size holds.
  if (file.size() > DBF_MAX_FILE_BYTES) return fail(ErrorKind::OverLimit, "the file is larger than 4 GiB");
  std::array<uint8_t, DBF_HEADER_BYTES> header{};
  if (!file.readAt(0, header)) return fail(ErrorKind::NotOfFormat, "not a dBase III table: it is shorter than a table header");
  if (!isTableHeader(header))
    return fail(ErrorKind::NotOfFormat, "not a dBase III table: its header's version or reserved bytes are not one's");
  return header;
}

DbfField parseDescriptor(const ByteReader& descriptor) {
  // The descriptor span is 32 bytes, so the 11-byte name and the bytes at offsets 11 and 16 are
  // always in range.
  const auto nameBytes = *descriptor.span(0, DBF_NAME_BYTES);
  // A name that fills all its bytes has no NUL; it ends with the name field.
  const auto nul = std::find(nameBytes.begin(), nameBytes.end(), uint8_t{0});
  const std::string raw(nameBytes.begin(), nul);
  DbfField field;
  field.name = std::string(trimTrailing(raw));
  field.type = static_cast<char>(*descriptor.u8(TYPE_OFFSET));
  field.length = *descriptor.u8(LENGTH_OFFSET);
  return field;
}

}  // namespace

bool isTableHeader(std::span<const uint8_t> header) {
  // A short span is refused before any index is read.
  if (header.size() < DBF_HEADER_BYTES) return false;
  const auto zero = [](uint8_t b) { return b == 0; };
  return (header[0] & VERSION_MASK) == VERSION_MASK &&
         std::all_of(header.begin() + RESERVED_FIRST, header.begin() + RESERVED_END, zero) &&
         std::all_of(header.begin() + RESERVED_TAIL, header.begin() + DBF_HEADER_BYTES, zero);
}

Expected<uint64_t> probeTable(const char* path) {
  auto file = InputFile::open(path);
  if (!file) return file.error();
  auto header = readCheckedHeader(*file);
  if (!header) return header.error();
  return file->size();
}

Expected<DbfTable> DbfTable::open(const char* path) {
  auto file = InputFile::open(path);
  if (!file) return file.error();
  auto header = readCheckedHeader(*file);
  if (!header) return header.error();
  // The header length is the 16-bit value at byte 8.
  const uint16_t headerLength = *ByteReader(*header).u16(HEADER_LENGTH_OFFSET);
  DbfTable table(std::move(*file), headerLength);
  if (auto status = table.readDescriptors(); !status) return status.error();
  return table;
}

Status DbfTable::readDescriptors() {
  // The header length counts the main header as one 32-byte slot, and integer division drops any
  // terminator bytes. A header length of 97 gives 3 slots and 2 fields; anything below 64 is
  // refused.
  const size_t descriptorCount = headerLength_ / DBF_DESCRIPTOR_BYTES;
  if (descriptorCount < 2) return fail(ErrorKind::Malformed, "the header length leaves no room for a field");
  const size_t fieldCount = descriptorCount - 1;
  std::vector<uint8_t> bytes(fieldCount * DBF_DESCRIPTOR_BYTES);
  if (!file_.readAt(DBF_HEADER_BYTES, bytes)) return fail(ErrorKind::CutShort, "the field descriptors run past the file's end");

  const ByteReader reader(bytes);
  uint32_t lengthSum = 0;
  for (size_t i = 0; i < fieldCount; ++i) {
    DbfField field = parseDescriptor(ByteReader(*reader.span(i * DBF_DESCRIPTOR_BYTES, DBF_DESCRIPTOR_BYTES)));
    // Adding i leaves one separator character before each column: widths 10 and 5 start at 0 and
    // 11, with a total width of 15.
    columnStarts_.push_back(totalColumnWidth_ + static_cast<int32_t>(i));
    totalColumnWidth_ += dbfColumnWidth(field);
    lengthSum += field.length;
    fields_.push_back(std::move(field));
  }
  // At most 2046 fields of 255 bytes: no sum here can overflow.
  recordLength_ = lengthSum + 1;
  const uint64_t size = file_.size();
  // A file no longer than its header has no records. With a header of 97, records of 16 bytes and
  // a size of 150, there are 3 records and 5 stray bytes.
  recordCount_ = size > headerLength_ ? (size - headerLength_) / recordLength_ : 0;
  strayBytes_ = size > headerLength_ ? (size - headerLength_) % recordLength_ : 0;
  std::array<uint8_t, 1> last{};
  // A single leftover byte that is the end-of-file mark is not counted as stray.
  if (strayBytes_ == 1 && file_.readAt(size - 1, last) && last[0] == DBF_END_OF_FILE_MARK) strayBytes_ = 0;
  return ok();
}

}  // namespace quorlin::dbf
