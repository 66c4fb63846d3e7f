// Version information, read from a module file as data: the ELF section
// headers lead to the version section, and every offset and size on the way
// is checked against the file before it is used. The module is never loaded.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/resources.h"

namespace {

using ElfHeader = ElfW(Ehdr);
using SectionHeader = ElfW(Shdr);

// Only files of this process's own ELF class are accepted, so the ElfW layouts match what is read.
constexpr unsigned char NATIVE_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// A block is 4 magic bytes, a 4-byte size and a VS_FIXEDFILEINFO; the strings begin right after
// these.
constexpr size_t BLOCK_HEADER_BYTES = 8 + sizeof(VS_FIXEDFILEINFO);
// A section-name table larger than this is not plausible.
constexpr uint64_t MAX_NAME_TABLE_BYTES = uint64_t{1} << 24;
// Reported for every \VarFileInfo\Translation query, whatever the block holds.
constexpr WORD TRANSLATION[2] = {0x0409, 0x04E4};

// Records a size only for a regular file; otherwise size_ stays 0, contains allows only empty
// reads, and the header read fails.
class ModuleFile {
 public:
  explicit ModuleFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
      size_ = static_cast<uint64_t>(info.st_size);
  }
  ~ModuleFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  bool contains(uint64_t offset, uint64_t bytes) const {
    // Subtracting keeps offset + bytes from wrapping: with size 100, offset 90 and 20 bytes, 20 >
    // 10 is refused.
    return offset <= size_ && bytes <= size_ - offset;
  }
  bool read(uint64_t offset, void* data, size_t bytes) const {
    if (!contains(offset, bytes)) return false;
    auto* out = static_cast<char*>(data);
    // pread may return fewer bytes than asked, so it loops; 0 or an error gives false.
    while (bytes > 0) {
      const ssize_t n = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// Result of the section search: an error, or the section's offset and the byte count to read.
struct Located {
  DWORD error = ERROR_SUCCESS;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Also requires little-endian data and section headers of exactly this build's size, so they read
// straight into SectionHeader.
bool isNativeElf(const ElfHeader& header) {
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == NATIVE_CLASS && header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_shentsize == sizeof(SectionHeader);
}

// Where the version section lies in the file.
Located findVersionSection(const ModuleFile& file) {
  ElfHeader header{};
  if (!file.read(0, &header, sizeof header) || !isNativeElf(header)) return {ERROR_BAD_FORMAT};
  const uint64_t count = header.e_shnum;
  // Without a valid name-table index no section can be named, so the version section counts as
  // absent.
  if (count == 0 || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= count)
    return {ERROR_RESOURCE_TYPE_NOT_FOUND};
  // e_shnum is 16 bits, so count * sizeof(SectionHeader) cannot overflow.
  if (!file.contains(header.e_shoff, count * sizeof(SectionHeader))) return {ERROR_BAD_FORMAT};
  std::vector<SectionHeader> sections(count);
  if (!file.read(header.e_shoff, sections.data(), count * sizeof(SectionHeader)))
    return {ERROR_BAD_FORMAT};
  const SectionHeader& namesSection = sections[header.e_shstrndx];
  if (namesSection.sh_size > MAX_NAME_TABLE_BYTES) return {ERROR_BAD_FORMAT};
  std::vector<char> names(namesSection.sh_size);
  if (!file.read(namesSection.sh_offset, names.data(), names.size())) return {ERROR_BAD_FORMAT};
  const std::string_view wanted = QUORLIN_VERSION_SECTION;
  for (const SectionHeader& section : sections) {
    // Name offsets are bounded by the table, and strnlen stops at its end, so an unterminated name
    // is never read past it.
    if (section.sh_name >= names.size()) continue;
    const char* name = names.data() + section.sh_name;
    const size_t room = names.size() - section.sh_name;
    // The name must equal QUORLIN_VERSION_SECTION exactly, not merely begin with it.
    if (::strnlen(name, room) != wanted.size() || wanted != std::string_view(name, wanted.size()))
      continue;
    // The first section with the name is final: a broken one is an error rather than a reason to
    // keep looking.
    if (section.sh_type == SHT_NOBITS || !file.contains(section.sh_offset, section.sh_size) ||
        section.sh_size < BLOCK_HEADER_BYTES)
      return {ERROR_BAD_FORMAT};
    // Longer sections are read only up to QUORLIN_MAX_VERSION_BYTES; validBlock then checks the
    // declared size against that.
    return {ERROR_SUCCESS, section.sh_offset,
            std::min<uint64_t>(section.sh_size, QUORLIN_MAX_VERSION_BYTES)};
  }
  return {ERROR_RESOURCE_TYPE_NOT_FOUND};
}

// Reads the 4 bytes at offset 4 as a host-order DWORD without needing alignment; the caller
// guarantees at least 8 bytes.
DWORD declaredSize(const uint8_t* block) {
  DWORD size = 0;
  std::memcpy(&size, block + 4, sizeof size);
  return size;
}

// The block's strings as name and value pairs; false when they do not end
// inside the block.
template <class Visit>
bool walkStrings(const uint8_t* block, DWORD size, Visit visit) {
  const char* text = reinterpret_cast<const char*>(block);
  size_t at = BLOCK_HEADER_BYTES;
  for (;;) {
    // After the header come name, NUL, value, NUL pairs; an empty name ends the list, and every
    // read is bounded by size.
    if (at >= size) return false;
    const size_t nameLength = ::strnlen(text + at, size - at);
    // A name running to the end without a terminator fails: with size 20 and at 16, a 4-byte
    // unterminated name gives 16 + 4 >= 20.
    if (at + nameLength >= size) return false;
    if (nameLength == 0) return true;
    const size_t valueAt = at + nameLength + 1;
    if (valueAt >= size) return false;
    const size_t valueLength = ::strnlen(text + valueAt, size - valueAt);
    if (valueAt + valueLength >= size) return false;
    // A visitor returning true stops the walk early and counts as success.
    if (visit(std::string_view(text + at, nameLength), text + valueAt, valueLength)) return true;
    at = valueAt + valueLength + 1;
  }
}

// A whole block: its magic, a size inside `available`, the fixed part's
// signature and strings that end inside it.
bool validBlock(const uint8_t* block, uint64_t available) {
  if (available < BLOCK_HEADER_BYTES || std::memcmp(block, QUORLIN_VERSION_MAGIC, 4) != 0)
    return false;
  const DWORD size = declaredSize(block);
  // The declared size may be smaller than what was read, but never larger.
  if (size < BLOCK_HEADER_BYTES || size > available) return false;
  VS_FIXEDFILEINFO fixed{};
  std::memcpy(&fixed, block + 8, sizeof fixed);
  // A visitor that never stops makes walkStrings check every pair up to the empty name.
  return fixed.dwSignature == VS_FFI_SIGNATURE &&
         walkStrings(block, size, [](std::string_view, const char*, size_t) { return false; });
}

// The version block of the file at `path`, checked whole.
std::vector<uint8_t> readVersionBlock(const char* path, DWORD& error) {
  if (!path) {
    error = ERROR_INVALID_PARAMETER;
    return {};
  }
  const ModuleFile file(path);
  if (!file.opened()) {
    error = ERROR_FILE_NOT_FOUND;
    return {};
  }
  const Located found = findVersionSection(file);
  error = found.error;
  if (error != ERROR_SUCCESS) return {};
  // found.size is at least BLOCK_HEADER_BYTES, since findVersionSection refused smaller sections.
  std::vector<uint8_t> block(found.size);
  if (!file.read(found.offset, block.data(), block.size()) ||
      !validBlock(block.data(), block.size())) {
    error = ERROR_BAD_FORMAT;
    return {};
  }
  // Trimmed to the declared size, so callers get exactly the block and no trailing section bytes.
  block.resize(declaredSize(block.data()));
  return block;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeA(const char* path, DWORD* handle) {
  // The handle out-parameter is only zeroed; GetFileVersionInfoA ignores it.
  if (handle) *handle = 0;
  DWORD error = ERROR_SUCCESS;
  const std::vector<uint8_t> block = readVersionBlock(path, error);
  // Success also sets the last error, to ERROR_SUCCESS; any failure returns size 0.
  SetLastError(error);
  return static_cast<DWORD>(block.size());
}

BOOL WINAPI GetFileVersionInfoA(const char* path, DWORD, DWORD size, void* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  const std::vector<uint8_t> block = readVersionBlock(path, error);
  // The file is read again in full; a buffer smaller than the block fails with nothing copied.
  if (error == ERROR_SUCCESS && size < block.size()) error = ERROR_INSUFFICIENT_BUFFER;
  SetLastError(error);
  if (error != ERROR_SUCCESS) return FALSE;
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL WINAPI VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  if (!block || !subBlock || !value || !length) return FALSE;
  const auto* bytes = static_cast<const uint8_t*>(block);
  // The block comes from the caller, so its magic and size are checked again; the caller must own
  // at least the declared number of bytes.
  if (std::memcmp(bytes, QUORLIN_VERSION_MAGIC, 4) != 0) return FALSE;
  const DWORD size = declaredSize(bytes);
  if (size < BLOCK_HEADER_BYTES || size > QUORLIN_MAX_VERSION_BYTES) return FALSE;
  const std::string_view query = subBlock;
  // An empty query or a lone backslash returns the fixed part at offset 8.
  if (query.empty() || query == "\\") {
    *value = const_cast<uint8_t*>(bytes + 8);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (sameText(query, "\\VarFileInfo\\Translation")) {
    *value = const_cast<WORD*>(TRANSLATION);
    *length = sizeof TRANSLATION;
    return TRUE;
  }
  constexpr std::string_view prefix = "\\StringFileInfo\\" QUORLIN_VERSION_TRANSLATION "\\";
  // Only string queries under the one translation QUORLIN_VERSION_TRANSLATION match,
  // case-insensitively, with a name after the prefix.
  if (query.size() <= prefix.size() || !sameText(query.substr(0, prefix.size()), prefix))
    return FALSE;
  const std::string_view wanted = query.substr(prefix.size());
  bool found = false;
  // The value is returned in place inside the caller's block, and its length counts the
  // terminator: a 5-character value gives 6.
  walkStrings(bytes, size, [&](std::string_view name, const char* text, size_t textLength) {
    if (!sameText(name, wanted)) return false;
    *value = const_cast<char*>(text);
    *length = static_cast<UINT>(textLength + 1);
    found = true;
    return true;
  });
  return found ? TRUE : FALSE;
}

}  // extern "C"
