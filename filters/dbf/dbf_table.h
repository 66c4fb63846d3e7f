// A dBase III table opened for reading: its header check, its field
// descriptors and the records of one stretch, read with one seek.
#pragma once

#include <algorithm>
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
constexpr size_t DBF_READ_CHUNK_BYTES = 256 * 1024;

// True when the 32-byte header is one this plug-in reads: both low version
// bits set, reserved bytes 12 to 27, 30 and 31 all zero.
bool isTableHeader(std::span<const uint8_t> header);

// The byte that may close a table file after its last record.
constexpr uint8_t DBF_END_OF_FILE_MARK = 0x1A;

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
  // Bytes after the last whole record, other than one end-of-file mark: a
  // record cut short or stray data, which no page shows.
  uint64_t strayBytes() const { return strayBytes_; }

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
  uint64_t strayBytes_ = 0;
};

template <class Visit>
uint32_t DbfTable::forEachRecord(uint64_t first, uint32_t maxRecords, Visit&& visit) {
  if (first >= recordCount_ || !file_.seek(headerLength_ + first * recordLength_)) return 0;
  // Whole records are read in chunks of about DBF_READ_CHUNK_BYTES.
  const uint64_t wanted = std::min<uint64_t>(maxRecords, recordCount_ - first);
  const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, DBF_READ_CHUNK_BYTES / recordLength_));
  std::vector<uint8_t> chunk;
  uint32_t visited = 0;
  while (visited < wanted) {
    const uint32_t records = static_cast<uint32_t>(std::min<uint64_t>(perChunk, wanted - visited));
    chunk.resize(size_t{records} * recordLength_);
    const size_t whole = file_.read(chunk) / recordLength_;
    for (size_t r = 0; r < whole; ++r)
      visit(visited++, std::span<const uint8_t>(chunk).subspan(r * recordLength_, recordLength_));
    if (whole < records) break;
  }
  return visited;
}

}  // namespace quorlin::dbf
