// A dBase III table opened for reading: its header check, its field
// descriptors and the records of one stretch, read with one seek.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dbf_field.h"
#include "quorlin/filters/expected.h"
#include "quorlin/filters/input_file.h"

namespace quorlin::dbf {

constexpr size_t DBF_HEADER_BYTES = 32;
constexpr size_t DBF_DESCRIPTOR_BYTES = 32;
// The request record reports the file size in 32 bits.
constexpr uint64_t DBF_MAX_FILE_BYTES = 0xFFFFFFFFu;

// True when the 32-byte header is one this plug-in reads: both low version
// bits set, reserved bytes 12 to 27, 30 and 31 all zero.
bool isTableHeader(std::span<const uint8_t> header);

// The size of a file whose header passes the check, or why not.
Expected<uint64_t> probeTable(const char* path);

class DbfTable {
 public:
  // Opens the table and reads its header and field descriptors. A table with
  // no field, or descriptors the file does not hold, is refused.
  static Expected<DbfTable> open(const char* path);

  const std::vector<DbfField>& fields() const { return fields_; }
  // Where each field's column starts, in characters from the first column.
  const std::vector<int32_t>& columnStarts() const { return columnStarts_; }
  int32_t fieldCount() const { return static_cast<int32_t>(fields_.size()); }
  // Sum of the fields' column widths.
  int32_t totalColumnWidth() const { return totalColumnWidth_; }
  uint32_t headerLength() const { return headerLength_; }
  uint32_t recordLength() const { return recordLength_; }
  // Whole records between the header and the end of the file.
  uint64_t recordCount() const { return recordCount_; }

  // Reads up to `maxRecords` records from record `first` (counted from 0) and
  // calls visit(i, record) for each whole one, i from 0; the record span
  // starts with the flag byte. Stops at the first short read. Returns how
  // many records were visited.
  template <class Visit>
  uint32_t forEachRecord(uint64_t first, uint32_t maxRecords, Visit&& visit);

 private:
  DbfTable(InputFile file, uint32_t headerLength) : file_(std::move(file)), headerLength_(headerLength) {}
  Status readDescriptors();

  InputFile file_;
  uint32_t headerLength_ = 0;
  std::vector<DbfField> fields_;
  std::vector<int32_t> columnStarts_;
  int32_t totalColumnWidth_ = 0;
  uint32_t recordLength_ = 0;
  uint64_t recordCount_ = 0;
};

template <class Visit>
uint32_t DbfTable::forEachRecord(uint64_t first, uint32_t maxRecords, Visit&& visit) {
  if (first >= recordCount_ || !file_.seek(headerLength_ + first * recordLength_)) return 0;
  std::vector<uint8_t> record(recordLength_);
  uint32_t read = 0;
  while (read < maxRecords && file_.read(record) == record.size()) {
    visit(read, std::span<const uint8_t>(record));
    ++read;
  }
  return read;
}

}  // namespace quorlin::dbf
