/*
 * Converts between a PrinterChoice and the Win32 printer records. choiceOf and choiceOfBlocks read
 * a driver, device and output name, plus an optional DEVMODEA, into a choice. devModeBlock and
 * devNamesBlock write a resolved printer back out as newly allocated global blocks. Reading is
 * bounded twice, by the record's own dmSize and by the bytes the caller actually supplied, so a
 * short record yields only the fields it wholly contains. Written paper carries a DMPAPER code
 * when it matches one of five known sizes, and always a width and length in tenths of a
 * millimetre.
 */
#include "device_records.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "../gdi/api_guard.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform::print {
namespace {

// DEVMODE paper sides are in tenths of a millimetre and PaperSize in hundredths, so A4's 2100
// becomes 21000 on the way in and 2100 again on the way out.
constexpr int32_t HUNDREDTHS_PER_TENTH_MM = 10;

struct PaperCode {
  int16_t code;
  const char* name;
};
// Each name must be one PaperSize::named knows; otherwise reading the code would set no paper and
// writing would never choose it.
constexpr PaperCode PAPER_CODES[] = {
    {DMPAPER_LETTER, "letter"}, {DMPAPER_LEGAL, "legal"}, {DMPAPER_A3, "a3"},
    {DMPAPER_A4, "a4"},         {DMPAPER_A5, "a5"},
};

// Whether the field of `size` bytes at `offset` lies inside what the caller gave.
bool holds(const DEVMODEA& settings, size_t settingsBytes, size_t offset, size_t size) {
  // Both bounds are needed: dmSize is what the record claims, settingsBytes is what was really
  // copied, and either may be the smaller.
  return offset + size <= settings.dmSize && offset + size <= settingsBytes;
}

void readSettings(const DEVMODEA& s, size_t bytes, PrinterChoice& choice) {
  // Without dmFields nothing says which fields are valid, so a record too short to hold it
  // contributes nothing.
  if (!holds(s, bytes, offsetof(DEVMODEA, dmFields), sizeof s.dmFields)) return;
  const DWORD fields = s.dmFields;
  auto has = [&](DWORD flag, size_t offset) { return (fields & flag) && holds(s, bytes, offset, sizeof(int16_t)); };
  if (has(DM_ORIENTATION, offsetof(DEVMODEA, dmOrientation))) choice.landscape = s.dmOrientation == DMORIENT_LANDSCAPE;
  if (has(DM_PAPERSIZE, offsetof(DEVMODEA, dmPaperSize)))
    for (const PaperCode& paper : PAPER_CODES)
      if (s.dmPaperSize == paper.code) choice.paper = PaperSize::named(paper.name);
  // Checked after the paper code, so an explicit positive width and length win over it. For
  // example, DMPAPER_A4 with 2159 by 2794 gives 21590 by 27940, the Letter size.
  if (has(DM_PAPERWIDTH, offsetof(DEVMODEA, dmPaperWidth)) && has(DM_PAPERLENGTH, offsetof(DEVMODEA, dmPaperLength)) &&
      s.dmPaperWidth > 0 && s.dmPaperLength > 0)
    choice.paper = PaperSize{s.dmPaperWidth * HUNDREDTHS_PER_TENTH_MM, s.dmPaperLength * HUNDREDTHS_PER_TENTH_MM, 0, 0, 0, 0};
  // Only positive values are taken as a resolution; zero and negatives leave the choice's
  // resolution unset.
  if (has(DM_PRINTQUALITY, offsetof(DEVMODEA, dmPrintQuality)) && s.dmPrintQuality > 0)
    choice.resolution = s.dmPrintQuality;
}

// The NUL-terminated text at character `offset` of the block, if it ends inside it.
std::optional<std::string> textAt(std::span<const uint8_t> block, size_t offset) {
  if (offset >= block.size()) return std::nullopt;
  const auto* start = reinterpret_cast<const char*>(block.data() + offset);
  const size_t length = strnlen(start, block.size() - offset);
  // Text that runs to the block's end without a NUL is rejected. Example: in a 10-byte block, "ab"
  // at offset 8 with no terminator gives length 2, and 8 + 2 == 10.
  if (offset + length == block.size()) return std::nullopt;
  return std::string(start, length);
}

void copyName(char (&field)[CCHDEVICENAME], const std::string& name) {
  const size_t length = std::min(name.size(), sizeof field - 1);
  // At most CCHDEVICENAME - 1 bytes are copied and no terminator is written, so the field must
  // already be zeroed, as devModeBlock's value-initialised record is.
  std::memcpy(field, name.data(), length);
}

}  // namespace

std::optional<PrinterChoice> choiceOf(const char* driver, const char* device, const char* output,
                                      const DEVMODEA* settings, size_t settingsBytes) {
  PrinterChoice choice;
  // Driver names match without regard to case; a null driver falls through to the failure below.
  if (driver && strcasecmp(driver, DRIVER_PDF) == 0) {
    if (!output || !*output) return failWith<std::optional<PrinterChoice>>(ERROR_INVALID_PRINTER_NAME, std::nullopt);
    choice.kind = PrinterKind::PdfFile;
    choice.output = output;
  } else if (driver && strcasecmp(driver, DRIVER_CUPS) == 0) {
    choice.kind = PrinterKind::Cups;
    // A null device gives an empty name rather than a failure.
    choice.name = device ? device : "";
  } else {
    return failWith<std::optional<PrinterChoice>>(ERROR_INVALID_PRINTER_NAME, std::nullopt);
  }
  // Settings are applied only after the kind is settled, so they can adjust a valid choice but
  // never rescue an invalid one.
  if (settings) readSettings(*settings, settingsBytes, choice);
  return choice;
}

std::optional<PrinterChoice> choiceOfBlocks(HGLOBAL devMode, HGLOBAL devNames) {
  GlobalLockGuard names(devNames);
  // A block smaller than the DEVNAMES header cannot hold the three offsets.
  if (!names || names.size() < sizeof(DEVNAMES)) return failWith<std::optional<PrinterChoice>>(ERROR_INVALID_PARAMETER, std::nullopt);
  DEVNAMES header;
  std::memcpy(&header, names.data(), sizeof header);
  const auto driver = textAt(names.bytes(), header.wDriverOffset);
  const auto device = textAt(names.bytes(), header.wDeviceOffset);
  const auto output = textAt(names.bytes(), header.wOutputOffset);
  // All three texts must be present and terminated inside the block, even when empty.
  if (!driver || !device || !output) return failWith<std::optional<PrinterChoice>>(ERROR_INVALID_PARAMETER, std::nullopt);
  GlobalLockGuard mode(devMode);
  DEVMODEA settings{};
  // A missing devMode gives 0 bytes and no settings. A block larger than DEVMODEA is cut to that
  // size. A shorter one leaves the rest of the zeroed copy unread, because settingsBytes limits
  // every read.
  const size_t settingsBytes = std::min(mode ? mode.size() : 0, sizeof settings);
  if (settingsBytes > 0) std::memcpy(&settings, mode.data(), settingsBytes);
  return choiceOf(driver->c_str(), device->c_str(), output->c_str(), settingsBytes ? &settings : nullptr,
                  settingsBytes);
}

UniqueGlobal devModeBlock(const ResolvedPrinter& printer) {
  const PrinterChoice& choice = printer.choice;
  DEVMODEA s{};
  copyName(s.dmDeviceName, choice.kind == PrinterKind::PdfFile ? PDF_DEVICE_NAME : choice.name);
  s.dmSpecVersion = DM_SPECVERSION;
  s.dmSize = sizeof(DEVMODEA);
  s.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES | DM_PRINTQUALITY |
               DM_YRESOLUTION | DM_COLOR;
  s.dmOrientation = choice.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // Without an explicit paper choice, the geometry's paper is what gets described.
  const PaperSize paper = choice.paper.value_or(printer.geometry.paper());
  s.dmPaperSize = DMPAPER_USER;
  // Any of the five sizes matching exactly in both width and length replaces DMPAPER_USER;
  // anything else stays user-defined.
  for (const PaperCode& code : PAPER_CODES)
    if (auto named = PaperSize::named(code.name); named && named->width == paper.width && named->length == paper.length)
      s.dmPaperSize = code.code;
  // Example: Letter's 21590 by 27940 hundredths are written as 2159 by 2794.
  s.dmPaperWidth = static_cast<int16_t>(paper.width / HUNDREDTHS_PER_TENTH_MM);
  s.dmPaperLength = static_cast<int16_t>(paper.length / HUNDREDTHS_PER_TENTH_MM);
  s.dmCopies = 1;
  // One value serves as both resolutions, so the block always describes square pixels.
  s.dmPrintQuality = static_cast<int16_t>(printer.geometry.resolution());
  s.dmYResolution = s.dmPrintQuality;
  s.dmColor = DMCOLOR_COLOR;
  UniqueGlobal block = allocateGlobal(sizeof s, true);
  // An allocation failure is handed back as the empty handle.
  if (!block) return block;
  GlobalLockGuard lock(block.get());
  std::memcpy(lock.data(), &s, sizeof s);
  return block;
}

UniqueGlobal devNamesBlock(const ResolvedPrinter& printer, bool isDefault) {
  const PrinterChoice& choice = printer.choice;
  const bool pdf = choice.kind == PrinterKind::PdfFile;
  // A CUPS printer gets an empty output name; a PDF printer gets the fixed device name and its
  // output path.
  const std::string texts[] = {pdf ? DRIVER_PDF : DRIVER_CUPS, pdf ? PDF_DEVICE_NAME : choice.name,
                               pdf ? choice.output : ""};
  size_t size = sizeof(DEVNAMES);
  for (const std::string& text : texts) size += text.size() + 1;
  // Every offset is stored in a WORD, so the whole block must fit in 65535 bytes.
  if (size > UINT16_MAX) return failWith(ERROR_INVALID_PARAMETER, UniqueGlobal());
  UniqueGlobal block = allocateGlobal(size, true);
  if (!block) return block;
  GlobalLockGuard lock(block.get());
  WORD offsets[3];
  size_t at = sizeof(DEVNAMES);
  // Texts are laid end to end after the header, each followed by one byte for its terminator.
  // Example: "CUPS", "Office" and "" after the 8-byte header give offsets 8, 13 and 20 and a
  // 21-byte block.
  for (size_t i = 0; i < 3; ++i) {
    offsets[i] = static_cast<WORD>(at);
    const size_t length = texts[i].size();
    std::memcpy(lock.data() + at, texts[i].data(), length);
    at += length + 1;
  }
  // wDefault carries DN_DEFAULTPRN only when the caller says this is the default printer.
  const DEVNAMES header{offsets[0], offsets[1], offsets[2], static_cast<WORD>(isDefault ? DN_DEFAULTPRN : 0)};
  std::memcpy(lock.data(), &header, sizeof header);
  return block;
}

}  // namespace quorlin::platform::print
