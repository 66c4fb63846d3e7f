#include "picture_encoders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "output_file.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/dib_header.h"
#include "quorlin/filters/run_image.h"

namespace quorlin::cli {
namespace {

// The most bytes of PBM rows held before they go to the file.
constexpr size_t PBM_CHUNK_BYTES = size_t{1} << 20;
// Parts of a PBM drawn at once, each with its own chunk: copying rows into
// the file gains little from more.
constexpr unsigned MOST_PBM_PARTS = 4;

// The header of a bottom-up DIB of width × height at `bits` a pixel, with
// `colours` table entries.
DibHeader dibHeaderOf(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
  DibHeader header;
  header.size = DIB_INFO_HEADER_BYTES;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = bits;
  header.colorsUsed = colours;
  return header;
}

// A zero-filled block for the DIB of `header`, its header written.
Expected<UniqueGlobal> dibBlockOf(const DibHeader& header) {
  if (Status checked = checkDib(header, UINT64_MAX); !checked) return checked.error();
  const uint64_t bytes =
      DibPixelOffset(header) + DibRowStride(static_cast<uint32_t>(header.width), header.bitCount) * header.rows();
  UniqueGlobal dib = allocateGlobal(static_cast<size_t>(bytes), true);
  GlobalLockGuard lock(dib.get());
  if (!lock) return fail(ErrorKind::OutOfMemory, "no memory for the picture");
  writeDibInfoHeader(lock.data(), header);
  lock.unlock();
  return dib;
}

// Blackens columns start to end − 1 of a packed row, the most significant bit first.
void blacken(uint8_t* row, int32_t start, int32_t end) {
  if (start >= end) return;
  const int32_t first = start >> 3;
  const int32_t last = (end - 1) >> 3;
  const auto head = static_cast<uint8_t>(0xFFu >> (start & 7));
  const auto tail = static_cast<uint8_t>(0xFFu << (7 - ((end - 1) & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  std::memset(row + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  row[last] |= tail;
}

// Writes all of `bytes` at `offset`, across short writes and interruptions.
bool writeAllAt(int fd, const uint8_t* bytes, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t sent = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
    offset += static_cast<uint64_t>(sent);
  }
  return true;
}

// A run of consecutive PBM rows, drawn from their runs into a chunk of
// bounded size that goes to its place in the file whenever it fills: the
// page never exists as one bitmap, and parts of it can be drawn at once.
class PbmRows {
 public:
  PbmRows(int fd, int32_t width, uint64_t firstRowOffset)
      : fd_(fd), width_(width), rowBytes_((static_cast<size_t>(width) + 7) / 8),
        chunk_(std::max<size_t>(1, PBM_CHUNK_BYTES / rowBytes_) * rowBytes_), offset_(firstRowOffset) {}

  // `pairs` as a record stores them: each run's end, then its start.
  bool add(std::span<const uint16_t> pairs) {
    uint8_t* row = nextRow();
    for (size_t k = 0; k + 1 < pairs.size(); k += 2)
      blacken(row, std::max<int32_t>(static_cast<int16_t>(pairs[k + 1]), 0),
              std::min<int32_t>(static_cast<int16_t>(pairs[k]), width_));
    return used_ < chunk_.size() || flush();
  }
  bool addWhite(uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      nextRow();
      if (used_ == chunk_.size() && !flush()) return false;
    }
    return true;
  }
  bool flush() {
    const bool sent = writeAllAt(fd_, chunk_.data(), used_, offset_);
    offset_ += used_;
    used_ = 0;
    return sent;
  }
  uint64_t written() const { return rows_; }

 private:
  uint8_t* nextRow() {
    uint8_t* row = chunk_.data() + used_;
    std::memset(row, 0, rowBytes_);
    used_ += rowBytes_;
    ++rows_;
    return row;
  }

  int fd_;
  int32_t width_;
  size_t rowBytes_;
  std::vector<uint8_t> chunk_;
  uint64_t offset_;
  size_t used_ = 0;
  uint64_t rows_ = 0;
};

Error pbmWriteFailure() { return fail(ErrorKind::InputOutput, "cannot write the output file"); }

// A share of the run image's blocks and the page rows they hold.
struct PbmPart {
  size_t firstBlock = 0;
  size_t endBlock = 0;
  uint32_t firstRow = 0;
  uint32_t endRow = 0;  // the last part's ends at the page's height, white rows included
};

// Splits the blocks into at most `most` parts of about equal rows, each
// part starting where a block does.
std::vector<PbmPart> pbmParts(std::span<const uint32_t> firstLines, uint32_t height, unsigned most) {
  std::vector<PbmPart> parts;
  size_t block = 0;
  for (unsigned p = 0; p < most && block < firstLines.size() && firstLines[block] < height; ++p) {
    const uint64_t wantedEnd = uint64_t{height} * (p + 1) / most;
    size_t end = block + 1;
    while (end < firstLines.size() && firstLines[end] < wantedEnd) ++end;
    if (p + 1 == most) end = firstLines.size();
    parts.push_back({block, end, firstLines[block],
                     end < firstLines.size() ? std::min(firstLines[end], height) : height});
    block = end;
  }
  if (parts.empty()) parts.push_back({0, 0, 0, height});
  parts.back().endBlock = firstLines.size();
  parts.back().endRow = height;
  return parts;
}

// Draws and writes one part's rows, the white rows past its records included.
Status writePbmPart(const RunImageReader& reader, const PbmPart& part, int fd, int32_t width, uint64_t pixelsAt) {
  const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
  PbmRows rows(fd, width, pixelsAt + part.firstRow * rowBytes);
  bool sent = true;
  auto walked = reader.forEachRecordIn(part.firstBlock, part.endBlock, part.firstRow,
                                       [&](uint32_t y, std::span<const uint16_t> pairs) {
                                         if (y >= part.endRow) return false;
                                         sent = rows.add(pairs);
                                         return sent;
                                       });
  if (!walked) return walked.error();
  const uint64_t rowsInPart = part.endRow - part.firstRow;
  if (!sent || !rows.addWhite(rowsInPart - std::min(rows.written(), rowsInPart)) || !rows.flush())
    return pbmWriteFailure();
  return ok();
}

struct FileCloser {
  void operator()(const int* fd) const {
    if (fd) ::close(*fd);
  }
};

}  // namespace

Status writePbm(HGLOBAL runImage, int32_t width, int32_t height, const std::string& path) {
  auto reader = RunImageReader::open(runImage);
  if (!reader) return reader.error();
  if (width < 1 || height < 0) return fail(ErrorKind::Malformed, "the page has no size");
  auto firstLines = reader->firstLinesOfBlocks();
  if (!firstLines) return firstLines.error();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(ErrorKind::InputOutput, "cannot create the output file");
  std::unique_ptr<const int, FileCloser> closer(&fd);
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  if (!writeAllAt(fd, reinterpret_cast<const uint8_t*>(header.data()), header.size(), 0)) return pbmWriteFailure();
  // Drawing rows and copying them to the file take about as long as
  // decoding the page, so the parts are drawn on every core at once.
  const std::vector<PbmPart> parts =
      pbmParts(*firstLines, static_cast<uint32_t>(height),
               std::clamp(std::thread::hardware_concurrency(), 1u, MOST_PBM_PARTS));
  std::vector<Status> results(parts.size(), ok());
  {
    std::vector<std::jthread> helpers;
    for (size_t p = 1; p < parts.size(); ++p) {
      try {
        helpers.emplace_back([&, p] { results[p] = writePbmPart(*reader, parts[p], fd, width, header.size()); });
      } catch (const std::system_error&) {
        results[p] = writePbmPart(*reader, parts[p], fd, width, header.size());
      }
    }
    results[0] = writePbmPart(*reader, parts[0], fd, width, header.size());
  }
  for (const Status& result : results)
    if (!result) return result;
  closer.release();
  if (::close(fd) != 0) return pbmWriteFailure();
  return ok();
}

Expected<UniqueGlobal> monoDibOf(HGLOBAL runImage, int32_t width, int32_t height) {
  auto reader = RunImageReader::open(runImage);
  if (!reader) return reader.error();
  const DibHeader header = dibHeaderOf(width, height, 1, 2);
  auto dib = dibBlockOf(header);
  if (!dib) return dib.error();
  GlobalLockGuard lock(dib->get());
  if (!lock) return fail(ErrorKind::OutOfMemory, "no memory for the picture");
  putU32(lock.data() + DIB_INFO_HEADER_BYTES + 4, 0xFFFFFF);  // entry 1 white
  const size_t stride = static_cast<size_t>(DibRowStride(static_cast<uint32_t>(width), 1));
  uint8_t* rows = lock.data() + DibPixelOffset(header);
  std::memset(rows, 0xFF, stride * static_cast<size_t>(height));
  auto walked = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    if (y >= static_cast<uint32_t>(height)) return false;
    uint8_t* row = rows + stride * (static_cast<size_t>(height) - 1 - y);
    for (const RunPair& run : runs)
      for (int32_t x = std::max<int32_t>(run.start, 0); x < std::min<int32_t>(run.end, width); ++x)
        row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    return true;
  });
  if (!walked) return walked.error();
  lock.unlock();
  return std::move(*dib);
}

Expected<UniqueGlobal> dibOfBitmap(HBITMAP bitmap) {
  BITMAP shape{};
  if (!GetObjectA(bitmap, sizeof shape, &shape)) return fail(ErrorKind::Malformed, "the picture is unreadable");
  const DibHeader header = dibHeaderOf(shape.bmWidth, shape.bmHeight, 24, 0);
  auto dib = dibBlockOf(header);
  if (!dib) return dib.error();
  GlobalLockGuard lock(dib->get());
  if (!lock) return fail(ErrorKind::OutOfMemory, "no memory for the picture");
  // The runtime's GetDIBits takes the header as a BITMAPINFO it fills in.
  const HDC dc = CreateCompatibleDC(0);
  const int rows = QuorlinGetDIBits(dc, bitmap, 0, static_cast<UINT>(shape.bmHeight),
                                    lock.data() + DIB_INFO_HEADER_BYTES, lock.size() - DIB_INFO_HEADER_BYTES,
                                    reinterpret_cast<BITMAPINFO*>(lock.data()), DIB_RGB_COLORS);
  DeleteDC(dc);
  if (rows != shape.bmHeight) return fail(ErrorKind::Malformed, "the picture is unreadable");
  lock.unlock();
  return std::move(*dib);
}

Status saveThroughWriter(const std::vector<FilterDescriptor>& filters, HGLOBAL dib, const std::string& path) {
  for (const FilterDescriptor& d : filters) {
    if (d.writerCode != DIB_WRITER_CODE) continue;
    UniqueModule writer(LoadLibraryA(d.modulePath));
    auto save = writer ? reinterpret_cast<SaveDataProc>(GetProcAddress(writer.get(), MAKEINTRESOURCEA(12)))
                       : nullptr;
    if (!save) return fail(ErrorKind::InputOutput, "the writer plug-in cannot be loaded");
    OutputFile out(path);
    SaveRequest request{};
    request.imageType = 1;
    request.image = dib;
    const int32_t result = save(out.temporaryPath().c_str(), &request);
    if (result != SAVE_WRITTEN)
      return fail(ErrorKind::InputOutput, result == SAVE_CANNOT_CREATE ? "cannot create the file" : "writing failed");
    if (!out.commit()) return fail(ErrorKind::InputOutput, "cannot move the file into place");
    return ok();
  }
  return fail(ErrorKind::InputOutput, "no writer plug-in is loaded");
}

Status savePng(HBITMAP bitmap, const std::string& path) {
  OutputFile out(path);
  if (!QuorlinSaveBitmapPng(bitmap, out.temporaryPath().c_str()))
    return fail(ErrorKind::InputOutput, "cannot write the PNG file");
  if (!out.commit()) return fail(ErrorKind::InputOutput, "cannot move the file into place");
  return ok();
}

}  // namespace quorlin::cli
