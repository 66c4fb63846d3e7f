// The stock pens, brushes, fonts and palette: made once, never changed or freed.
#include <array>
#include <cstring>

#include "gdi_objects.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform {

namespace {

// The array covers stock indices 0 through DEFAULT_GUI_FONT; indices with no object stay null.
constexpr size_t STOCK_COUNT = DEFAULT_GUI_FONT + 1;

// The twenty colours of the default palette, as Win32 has them.
constexpr PALETTEENTRY DEFAULT_PALETTE_COLORS[] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// font starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the face name always ends
// with a terminator.
std::shared_ptr<GdiObject> stockFont(const char* face, LONG height, LONG weight, BYTE pitch) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfPitchAndFamily = pitch;
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return std::make_shared<FontObject>(font);
}

// OEM_FIXED_FONT and ANSI_FIXED_FONT have identical settings, as do SYSTEM_FONT and
// DEVICE_DEFAULT_FONT, but each is a separate object. DEFAULT_GUI_FONT keeps the negative height
// exactly as given.
std::array<std::shared_ptr<GdiObject>, STOCK_COUNT> makeStockObjects() {
  std::array<std::shared_ptr<GdiObject>, STOCK_COUNT> objects;
  objects[WHITE_BRUSH] = std::make_shared<BrushObject>(BS_SOLID, RGB(255, 255, 255));
  objects[LTGRAY_BRUSH] = std::make_shared<BrushObject>(BS_SOLID, RGB(192, 192, 192));
  objects[GRAY_BRUSH] = std::make_shared<BrushObject>(BS_SOLID, RGB(128, 128, 128));
  objects[DKGRAY_BRUSH] = std::make_shared<BrushObject>(BS_SOLID, RGB(64, 64, 64));
  objects[BLACK_BRUSH] = std::make_shared<BrushObject>(BS_SOLID, RGB(0, 0, 0));
  objects[NULL_BRUSH] = std::make_shared<BrushObject>(BS_NULL, 0);
  objects[WHITE_PEN] = std::make_shared<PenObject>(PS_SOLID, 1, RGB(255, 255, 255));
  objects[BLACK_PEN] = std::make_shared<PenObject>(PS_SOLID, 1, RGB(0, 0, 0));
  objects[NULL_PEN] = std::make_shared<PenObject>(PS_NULL, 1, 0);
  objects[OEM_FIXED_FONT] = stockFont("Courier New", 12, FW_NORMAL, FIXED_PITCH);
  objects[ANSI_FIXED_FONT] = stockFont("Courier New", 12, FW_NORMAL, FIXED_PITCH);
  objects[ANSI_VAR_FONT] = stockFont("Arial", 12, FW_NORMAL, VARIABLE_PITCH);
  objects[SYSTEM_FONT] = stockFont("Arial", 16, FW_BOLD, VARIABLE_PITCH);
  objects[DEVICE_DEFAULT_FONT] = stockFont("Arial", 16, FW_BOLD, VARIABLE_PITCH);
  objects[DEFAULT_PALETTE] = std::make_shared<PaletteObject>(
      std::vector<PALETTEENTRY>(std::begin(DEFAULT_PALETTE_COLORS), std::end(DEFAULT_PALETTE_COLORS)));
  objects[SYSTEM_FIXED_FONT] = stockFont("Courier New", 16, FW_NORMAL, FIXED_PITCH);
  objects[DEFAULT_GUI_FONT] = stockFont("Arial", -11, FW_NORMAL, VARIABLE_PITCH);
  // Marks every created object as stock; empty slots are skipped.
  for (auto& object : objects)
    if (object) object->stock = true;
  return objects;
}

const std::array<std::shared_ptr<GdiObject>, STOCK_COUNT>& stockObjects() {
  // Built on the first call and kept until the program ends.
  static const auto objects = makeStockObjects();
  return objects;
}

}  // namespace

// The index is ORed with STOCK_HANDLE_FLAG; findStockObject reads it back from the low 8 bits.
HGDIOBJ stockHandle(int index) { return STOCK_HANDLE_FLAG | static_cast<uint32_t>(index); }

// Returns null for a non-stock handle, an index out of range, an empty slot, or an object of a
// different kind, so asking for the wrong kind misses.
std::shared_ptr<GdiObject> findStockObject(uint32_t handle, HandleKind kind) {
  if (!isStockHandle(handle)) return nullptr;
  const size_t index = handle & 0xFF;
  if (index >= STOCK_COUNT) return nullptr;
  const auto& object = stockObjects()[index];
  return object && object->kind() == kind ? object : nullptr;
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" HGDIOBJ WINAPI GetStockObject(int index) {
  // Negative, out-of-range or empty-slot indices fail with ERROR_INVALID_PARAMETER and 0. Checking
  // the slot builds every stock object on the first call. The result is the handle, not the
  // object.
  if (index < 0 || static_cast<size_t>(index) >= STOCK_COUNT || !stockObjects()[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return stockHandle(index);
}
