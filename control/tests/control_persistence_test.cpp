// The control's persisted state, version 1.0: the packed stream byte for
// byte, its round trip through a stream and a property bag, and what
// loading and reset do.
#include "fake_engine.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;

// Little-endian, `width` bytes, as the control's stream stores integers and doubles.
void append(std::vector<uint8_t>& bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct Persisted {
  const char* name;
  Variant value;
};

// Every value differs from the control's default, so a field lost in saving or loading shows;
// BackColor's bytes all differ, so a swapped byte order would too.
std::vector<Persisted> nonDefaultState() {
  return {{"FilterPath", Variant("/opt/filters")},
          {"FileName", Variant("/docs/a.tif")},
          {"Action", Variant(rView)},
          {"RasterScale", Variant(int16_t{2})},
          {"ViewFlag", Variant(int16_t{0x24})},
          {"InternetEnable", Variant(true)},
          {"NoWarningBoxes", Variant(true)},
          {"Monochrome", Variant(true)},
          {"KeepVectorColors", Variant(true)},
          {"FillPolygons", Variant(false)},
          {"ZoomLeft", Variant(12.5)},
          {"ZoomTop", Variant(-3.25)},
          {"BackColor", Variant(uint32_t{0x00010203})},
          {"ForeColor", Variant(uint32_t{0x80000000u | 5})},
          {"BorderStyle", Variant(int16_t{1})}};
}

class ControlPersistence : public ControlFixture {
 protected:
  // Loads `state` into a fresh control, checks every value arrived and that
  // loading ran no notify operation: a persisted rView loads nothing.
  template <class Load>
  void expectLoadedWithoutNotify(Load load) {
    core_->m_pendingAction = 0;
    const HWND window = host_->showInWindow(40, 40);
    ValidateRect(window, nullptr);
    // Only calls made during the load remain in the log.
    log_->clear();
    ASSERT_EQ(load(), S_OK);
    for (const Persisted& p : nonDefaultState()) {
      const Variant loaded = host_->get(p.name);
      // The expected value is converted to the type the control returns, so an int16 put and a
      // long get still compare.
      EXPECT_EQ(loaded.toString(), p.value.converted(loaded.vt).toString()) << p.name;
    }
    EXPECT_TRUE(log_->empty()) << "no engine call, no EnableInternet";
    EXPECT_EQ(core_->m_pendingAction, 0);
    EXPECT_EQ(core_->m_originX, 0.0) << "ZoomLeft is stored, the view does not move";
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
    EXPECT_FALSE(host_->isDirty());
  }
};

// The tally is 26 bytes of framework part, 8 for FilterPath (a length byte and seven characters),
// 1 for the empty FileName, 6 for three shorts, 5 bools and two 8-byte doubles: 62.
TEST_F(ControlPersistence, DefaultsWithASevenCharacterFilterPathTake62Bytes) {
  ASSERT_EQ(host_->put("FilterPath", Variant("/lib/qv")), S_OK);
  auto saved = host_->saveToStream();
  ASSERT_TRUE(saved) << saved.error().message;

  std::vector<uint8_t> expected;
  append(expected, 0x00010000, 4);   // version 1.0
  append(expected, 2646, 4);         // extent in HIMETRIC
  append(expected, 1323, 4);
  append(expected, 0x29, 4);         // stock properties: fore colour, back colour, border style
  append(expected, AMBIENT_FORE, 4);
  append(expected, AMBIENT_BACK, 4);
  append(expected, 0, 2);            // BorderStyle
  expected.push_back(7);
  for (char c : std::string("/lib/qv")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);             // FileName, empty
  append(expected, 0, 2);            // Action
  append(expected, 0, 2);            // RasterScale
  append(expected, 0, 2);            // ViewFlag
  expected.insert(expected.end(), {0, 0, 0, 0, 1});  // InternetEnable .. FillPolygons
  append(expected, 0, 8);            // ZoomLeft
  append(expected, 0, 8);            // ZoomTop
  ASSERT_EQ(expected.size(), 62u);
  EXPECT_EQ(*saved, expected);
}

// Under 255 the length is one byte; up to 65533 it is 0xFF and 16 bits; from 65534, 0xFF 0xFFFF
// and 32 bits, all little-endian: 70000 is 0x00011170.
TEST_F(ControlPersistence, LongStringsTakeLongerLengthPrefixes) {
  struct Case {
    uint32_t length;
    std::vector<uint8_t> prefix;
  };
  const Case table[] = {
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  ASSERT_EQ(host_->put("FilterPath", Variant("/f")), S_OK);
  // 26 framework bytes, then FilterPath "/f" takes one length byte and two characters.
  constexpr size_t FILE_NAME_AT = 26 + 3;  // after the framework's part and FilterPath
  for (const Case& c : table) {
    const std::string name(c.length, 'n');
    ASSERT_EQ(host_->put("FileName", Variant(name)), S_OK);
    auto saved = host_->saveToStream();
    ASSERT_TRUE(saved);
    const std::vector<uint8_t> prefix(saved->begin() + FILE_NAME_AT,
                                      saved->begin() + FILE_NAME_AT + static_cast<long>(c.prefix.size()));
    EXPECT_EQ(prefix, c.prefix) << c.length;
    // The 62-byte default, less the seven characters of "/lib/qv", plus the two of "/f", with the
    // one-byte empty prefix swapped for this one: length 254 gives 311.
    EXPECT_EQ(saved->size(), 62u - 7 + 2 + c.prefix.size() - 1 + c.length) << c.length;

    // Emptied before loading, so the check below proves the load set it.
    ASSERT_EQ(host_->put("FileName", Variant("")), S_OK);
    ASSERT_EQ(host_->loadFromStream(*saved), S_OK) << c.length;
    EXPECT_EQ(host_->get("FileName").toString(), name) << c.length;
    // FillPolygons is the last bool after FileName; reading it right shows the longer prefix was
    // consumed exactly.
    EXPECT_EQ(host_->get("FillPolygons").toBool(), true) << "what follows is read in step";
  }
}

TEST_F(ControlPersistence, RoundTripsThroughAStream) {
  for (const Persisted& p : nonDefaultState()) ASSERT_EQ(host_->put(p.name, p.value), S_OK) << p.name;
  auto saved = host_->saveToStream();
  ASSERT_TRUE(saved);
  // create() replaces the fixture's control with a fresh one before loading.
  create();
  expectLoadedWithoutNotify([&] { return host_->loadFromStream(*saved); });
  auto again = host_->saveToStream();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *saved) << "a loaded control saves the same bytes";
}

TEST_F(ControlPersistence, RoundTripsThroughAPropertyBag) {
  for (const Persisted& p : nonDefaultState()) ASSERT_EQ(host_->put(p.name, p.value), S_OK) << p.name;
  auto bag = host_->saveToBag();
  ASSERT_TRUE(bag);
  EXPECT_EQ((*bag)->names(),
            (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "_StockProps", "ForeColor",
                                      "BackColor", "BorderStyle", "FilterPath", "FileName", "Action",
                                      "RasterScale", "ViewFlag", "InternetEnable", "NoWarningBoxes",
                                      "Monochrome", "KeepVectorColors", "FillPolygons", "ZoomLeft",
                                      "ZoomTop"}));
  // The bag holds the same version value the stream writes first.
  EXPECT_EQ((*bag)->value("_Version").lVal, 0x00010000);
  create();
  expectLoadedWithoutNotify([&] { return host_->loadFromBag(bag->get()); });
}

TEST_F(ControlPersistence, ResetClearsActionAndKeepsTheRest) {
  for (const Persisted& p : nonDefaultState()) ASSERT_EQ(host_->put(p.name, p.value), S_OK) << p.name;
  // initNew clears Action to rNone and returns the stock properties to the ambient, while the
  // control's other properties keep their values.
  ASSERT_EQ(host_->initNew(), S_OK);
  EXPECT_EQ(host_->get("Action").iVal, rNone);
  EXPECT_EQ(host_->get("FileName").toString(), "/docs/a.tif");
  EXPECT_EQ(host_->get("FilterPath").toString(), "/opt/filters");
  EXPECT_EQ(host_->get("ZoomLeft").toDouble(), 12.5);
  EXPECT_EQ(host_->get("FillPolygons").toBool(), false);
  EXPECT_EQ(host_->get("BackColor").ulVal, AMBIENT_BACK) << "stock properties go back to the ambient";
  EXPECT_EQ(host_->get("BorderStyle").iVal, 0);
  EXPECT_FALSE(host_->isDirty());
}

TEST_F(ControlPersistence, ALoadedFilterPathIsCutAt259Characters) {
  ASSERT_EQ(host_->put("FilterPath", Variant("/f")), S_OK);
  auto saved = host_->saveToStream();
  ASSERT_TRUE(saved);
  // Keeps the 26 framework bytes, swaps FilterPath for a 300-character one, and appends the rest
  // from byte 29, past the old prefix and "/f".
  std::vector<uint8_t> longer(saved->begin(), saved->begin() + 26);
  longer.insert(longer.end(), {0xFF, 0x2C, 0x01});  // 300 characters
  longer.insert(longer.end(), 300, 'p');
  longer.insert(longer.end(), saved->begin() + 29, saved->end());
  ASSERT_EQ(host_->loadFromStream(longer), S_OK);
  EXPECT_EQ(host_->get("FilterPath").toString(), std::string(259, 'p'));
}

}  // namespace
}  // namespace quorlin::control::testing
