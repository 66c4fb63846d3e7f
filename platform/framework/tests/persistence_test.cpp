// COleControl persistence: the packed stream, property bags, and loads of
// damaged data that must leave the control as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "test_control.h"

namespace quorlin::framework::testing {
namespace {

using com::ComPtr;
using com::Variant;

// Saves with the clear-dirty flag into an in-memory stream, rewinds, and reads exactly cbSize
// bytes back. The checks are EXPECTs, so a failed save still returns whatever bytes the stream
// holds.
std::vector<uint8_t> saveStream(COleControl& control) {
  ComPtr<IStream> stream;
  EXPECT_EQ(CreateStreamOnHGlobal(0, TRUE, stream.put()), S_OK);
  EXPECT_EQ(control.Save(stream.get(), TRUE), S_OK);
  STATSTG statistics{};
  stream->Stat(&statistics, 0);
  std::vector<uint8_t> bytes(statistics.cbSize);
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  return bytes;
}

// Writes the bytes, then rewinds so Load reads from the start. Empty input leaves an empty stream,
// which is the "cut at 0" case.
HRESULT loadStream(COleControl& control, const std::vector<uint8_t>& bytes) {
  ComPtr<IStream> stream;
  CreateStreamOnHGlobal(0, TRUE, stream.put());
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  return control.Load(stream.get());
}

// Low byte first. A width of 2 keeps only the low 16 bits.
void append(std::vector<uint8_t>& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Version, extent, stock mask, fore colour, back colour, border style, then Count, Name, Flag.
std::vector<uint8_t> packed(int16_t count, const std::string& name, uint8_t flag,
                            uint32_t mask = 0x29) {
  // The mask bits are 0x20 fore colour, 0x01 back colour and 0x08 border style. They are written
  // fore, back, border, whatever their bit order. The default 0x29 writes all three.
  std::vector<uint8_t> bytes;
  append(bytes, 0x00020001, 4);
  append(bytes, 2646, 4);
  append(bytes, 1323, 4);
  append(bytes, mask, 4);
  // The fore colour written here must equal the control's default fore colour, since
  // configuredControl never sets it.
  if (mask & 0x20) append(bytes, 0x80000008u, 4);
  if (mask & 0x01) append(bytes, 0x00ABCDEFu, 4);
  if (mask & 0x08) append(bytes, 1, 2);
  // The count is two's complement in two bytes: -2 becomes 0xFFFE, written as FE FF. The name is a
  // one-byte length and its characters, with no terminator.
  append(bytes, static_cast<uint16_t>(count), 2);
  bytes.push_back(static_cast<uint8_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(flag);
  return bytes;
}

// InitNew, then puts that leave the control modified with count -2, name "abc", flag FALSE, back
// colour 0x00ABCDEF and border 1. The fore colour stays at its default, so a save matches
// packed(-2, "abc", 0).
ComPtr<TestControl> configuredControl() {
  auto control = ComPtr<TestControl>::adopt(new TestControl);
  control->InitNew();
  put(control.get(), DISPID_COUNT, Variant(int16_t{-2}));
  put(control.get(), DISPID_NAME, Variant("abc"));
  put(control.get(), DISPID_FLAG, Variant(false));
  put(control.get(), DISPID_BACKCOLOR, Variant(uint32_t{0x00ABCDEF}));
  put(control.get(), DISPID_BORDERSTYLE, Variant(int16_t{1}));
  return control;
}

// A save with clear-dirty resets the modified flag. A load stores the values without running
// notifies and leaves the control unmodified.
TEST(ControlStream, PacksEveryValueInOrderAndLoadsItBack) {
  auto control = configuredControl();
  ASSERT_TRUE(control->IsModified());
  const std::vector<uint8_t> bytes = saveStream(*control);
  EXPECT_EQ(bytes, packed(-2, "abc", 0));
  EXPECT_FALSE(control->IsModified()) << "a save that clears the dirty flag";

  auto loaded = ComPtr<TestControl>::adopt(new TestControl);
  ASSERT_EQ(loadStream(*loaded, bytes), S_OK);
  EXPECT_EQ(loaded->count, -2);
  EXPECT_EQ(loaded->name, "abc");
  EXPECT_EQ(loaded->flag, FALSE);
  EXPECT_EQ(loaded->GetBackColor(), 0x00ABCDEFu);
  EXPECT_EQ(loaded->GetBorderStyle(), 1);
  EXPECT_EQ(loaded->countNotified, 0) << "loading stores values only";
  EXPECT_FALSE(loaded->IsModified());
}

// With mask 0x01 the stream holds only the back colour before Count, so fore colour and border
// style keep their defaults.
TEST(ControlStream, AMaskWithoutAStockPropertyLeavesItsDefault) {
  auto control = ComPtr<TestControl>::adopt(new TestControl);
  ASSERT_EQ(loadStream(*control, packed(3, "x", 1, 0x01)), S_OK);
  EXPECT_EQ(control->GetBackColor(), 0x00ABCDEFu);
  EXPECT_EQ(control->GetForeColor(), 0x80000000u | COLOR_WINDOWTEXT);
  EXPECT_EQ(control->count, 3);
}

// Replaces the one-byte name length with an escape: 0xFF, then 0xFFFF, then a 32-bit length,
// followed by 'a', 'b' and a flag byte of 1. A declared length of 2 reads "ab" and then flag TRUE.
std::vector<uint8_t> withLongName(uint32_t declaredLength) {
  std::vector<uint8_t> bytes = packed(1, "", 1);
  bytes.resize(bytes.size() - 2);  // drop the empty name and the flag
  bytes.push_back(0xFF);
  append(bytes, 0xFFFF, 2);
  append(bytes, declaredLength, 4);
  bytes.insert(bytes.end(), {'a', 'b', 1});
  return bytes;
}

// Every case must fail and leave all five configured values intact, so Load may not commit part of
// a stream. The cases are cuts every 3 bytes, an extra mask bit 0x02 the control does not know, a
// 32-bit length far past the data, and an 0xFFFE marker after the 0xFF escape.
TEST(ControlStream, DamagedDataFailsAndLeavesEveryValueAsItWas) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
  const std::vector<uint8_t> whole = packed(9, "new", 0);
  // length stays below whole.size(), so every cut is short of the full stream.
  for (size_t length = 0; length < whole.size(); length += 3)
    damaged.emplace_back("cut at " + std::to_string(length),
                         std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
  damaged.emplace_back("unknown stock property", packed(9, "new", 0, 0x2B));
  damaged.emplace_back("length past the end", withLongName(0x7FFFFFF0u));
  std::vector<uint8_t> marker = packed(9, "", 0);
  marker.resize(marker.size() - 2);
  marker.insert(marker.end(), {0xFF, 0xFE, 0xFF, 'a'});
  damaged.emplace_back("0xFFFE marker", marker);

  for (const auto& [what, bytes] : damaged) {
    auto control = configuredControl();
    EXPECT_TRUE(FAILED(loadStream(*control, bytes))) << what;
    EXPECT_EQ(control->count, -2) << what;
    EXPECT_EQ(control->name, "abc") << what;
    EXPECT_EQ(control->flag, FALSE) << what;
    EXPECT_EQ(control->GetBackColor(), 0x00ABCDEFu) << what;
    EXPECT_EQ(control->GetBorderStyle(), 1) << what;
  }
  auto control = ComPtr<TestControl>::adopt(new TestControl);
  EXPECT_EQ(loadStream(*control, withLongName(2)), S_OK) << "the 32-bit form is read when it fits";
  EXPECT_EQ(control->name, "ab");
  EXPECT_EQ(control->flag, TRUE);
}

// The bag holds names in the order they are written: the header values, the stock properties fore,
// back, border, then DoPropExchange order, with Flag as VT_BOOL. In the sparse bag, "12" converts
// to the short 12. Each missing value takes its exchange default, and BackColor returns to the
// system window colour rather than keeping the earlier value.
TEST(ControlPropertyBag, NamesEveryValueAndLoadsDefaultsForMissingOnes) {
  auto control = configuredControl();
  auto bag = com::MemoryPropertyBag::create();
  ASSERT_EQ(control->Save(bag.get(), TRUE, TRUE), S_OK);
  EXPECT_EQ(bag->names(), (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "_StockProps",
                                                    "ForeColor", "BackColor", "BorderStyle", "Count",
                                                    "Name", "Flag"}));
  EXPECT_EQ(bag->value("_Version").lVal, 0x00020001);
  EXPECT_EQ(bag->value("Flag").vt, VT_BOOL);

  auto loaded = ComPtr<TestControl>::adopt(new TestControl);
  ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
  EXPECT_EQ(loaded->count, -2);
  EXPECT_EQ(loaded->name, "abc");
  EXPECT_EQ(loaded->GetBackColor(), 0x00ABCDEFu);

  auto sparse = com::MemoryPropertyBag::create();
  Variant text("12");
  sparse->Write("Count", &text);
  ASSERT_EQ(loaded->Load(sparse.get(), nullptr), S_OK);
  EXPECT_EQ(loaded->count, 12) << "a value converts to the property's type";
  EXPECT_EQ(loaded->name, "");
  EXPECT_EQ(loaded->flag, TRUE);
  EXPECT_EQ(loaded->GetBackColor(), 0x80000000u | COLOR_WINDOW);
}

}  // namespace
}  // namespace quorlin::framework::testing
