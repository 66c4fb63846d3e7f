// The wrapper written from a small library of unusual DISPIDs and types, and
// the libraries it refuses.
#include <gtest/gtest.h>

#include "wrapper_writer.h"

namespace quorlin::typelib_wrapper {
namespace {

using com::MemberKind;
using com::TypeLibMember;

// Distinct byte patterns, so the GUID initialiser written into the source can be matched exactly,
// as in the CLASS_ID check.
constexpr IID DISPATCH_IID{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr IID EVENTS_IID{0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};
constexpr CLSID CLASS_ID{0x0a0b0c0d, 0x1a1b, 0x2a2b, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}};

constexpr com::TypeLibParam MOVED[] = {{"dx", VT_I4, "long"}, {"label", VT_BSTR, "BSTR"}};
constexpr com::TypeLibParam SCALE[] = {{"factor", VT_R8, "double"}};
// DISPIDs 77, 5 and -501 are neither sequential nor all positive, so the checks show each member
// is reached by its own id. Mode's type name is an enumeration of the library, and Rescale is a
// method listed among the properties.
constexpr TypeLibMember PROPERTIES[] = {
    {77, "Mode", MemberKind::Property, VT_I2, "enumMode", "the mode"},
    {5, "Caption", MemberKind::Property, VT_BSTR, "BSTR", "the caption"},
    {-501, "BackColor", MemberKind::Property, VT_UI4, "OLE_COLOR", "the colour"},
    {40, "Rescale", MemberKind::Method, VT_BOOL, "BOOL", "rescales", SCALE},
};
// One event with a long and a string argument, which the wrapper reads with toLong and toText
// behind an argument-count guard of 2.
constexpr TypeLibMember EVENTS[] = {{9, "Moved", MemberKind::Event, VT_VOID, "void", "it moved", MOVED}};
constexpr com::TypeLibInterface INTERFACES[] = {{"_DThing", DISPATCH_IID, "things", PROPERTIES},
                                                {"_DThingEvents", EVENTS_IID, "events", EVENTS}};
constexpr com::TypeLibEnumValue MODES[] = {{"mIdle", 0, "idle"}, {"mBusy", 3, "busy"}};
constexpr com::TypeLibEnum ENUMS[] = {{"enumMode", MODES}};
// The class's default interface is the dispatch one and its default source the events one, so the
// wrapper gets both properties and handlers.
constexpr com::TypeLibCoClass CLASSES[] = {{"Thing", CLASS_ID, "A thing", &INTERFACES[0], &INTERFACES[1]}};
constexpr com::TypeLibrary LIBRARY{"THINGLib", DISPATCH_IID, 2, 1, "things", "", INTERFACES, ENUMS, CLASSES};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WrapperWriter, ReachesEachMemberByItsDispidWithItsType) {
  // The requested name is lowercase while the class is Thing; the test expects the class found and
  // named TThing, after the library's spelling.
  auto written = writeWrapper(LIBRARY, "thing", "tthing.h");
  ASSERT_TRUE(std::holds_alternative<WrapperFiles>(written)) << std::get<std::string>(written);
  const auto& [header, source] = std::get<WrapperFiles>(written);
  EXPECT_TRUE(has(header, "class TThing : public quorlin::demo::OleControl"));
  EXPECT_TRUE(has(header, "enum enumMode : int16_t {\n  mIdle = 0,\n  mBusy = 3,\n};"));
  EXPECT_TRUE(has(header, "enumMode Mode() const;"));
  // VT_I2 with a type name that names an enumeration is read as that enumeration, by wrapping the
  // converter in a static_cast.
  EXPECT_TRUE(has(source, "return static_cast<enumMode>(toShort(getProperty(77, VT_I2)));"));
  EXPECT_TRUE(has(source, "return setProperty(5, textVariant(value));"));
  EXPECT_TRUE(has(source, "toUnsigned(getProperty(-501, VT_UI4))"));
  EXPECT_TRUE(has(header, "bool Rescale(double factor);"));
  EXPECT_TRUE(has(source, "invokeMethod(40, {quorlin::com::Variant(static_cast<double>(factor))}, VT_BOOL)"));
  EXPECT_TRUE(has(header, "std::function<void(int32_t dx, QString label)> OnMoved;"));
  EXPECT_TRUE(has(source, "case 9:\n      if (OnMoved && arguments.size() >= 2) OnMoved(toLong(arguments[0]), toText(arguments[1]));"));
  EXPECT_TRUE(has(source, "CLASS_ID{0x0a0b0c0d, 0x1a1b, 0x2a2b, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}}"));
  EXPECT_TRUE(has(source, "#include \"tthing.h\""));
}

// VT_UNKNOWN has no C++ type in the writer, so this property makes the library impossible to
// write; the class has no event source.
constexpr TypeLibMember UNTYPED[] = {{1, "Anything", MemberKind::Property, VT_UNKNOWN, "IUnknown*", "?"}};
constexpr com::TypeLibInterface UNTYPED_INTERFACES[] = {{"_DOdd", DISPATCH_IID, "odd", UNTYPED}};
constexpr com::TypeLibCoClass UNTYPED_CLASSES[] = {{"Odd", CLASS_ID, "", &UNTYPED_INTERFACES[0], nullptr}};
constexpr com::TypeLibrary UNTYPED_LIBRARY{"ODDLib", DISPATCH_IID, 1, 0, "", "", UNTYPED_INTERFACES, {}, UNTYPED_CLASSES};

constexpr com::TypeLibEnumValue TWICE[] = {{"None", 0, ""}};
// Both enumerations share one value list, so None appears twice across the library; the writer
// checks names across all enumerations, not within one.
constexpr com::TypeLibEnum CLASHING[] = {{"enumA", TWICE}, {"enumB", TWICE}};
constexpr com::TypeLibrary CLASHING_LIBRARY{"CLASHLib", DISPATCH_IID, 1, 0, "", "", INTERFACES, CLASHING, CLASSES};

TEST(WrapperWriter, RefusesWhatItCannotWrite) {
  const struct {
    const com::TypeLibrary* library;
    const char* className;
    const char* reason;
  } cases[] = {
      {&LIBRARY, "Other", "has no class Other"},
      {&UNTYPED_LIBRARY, "Odd", "the property Anything has a type with no C++ counterpart"},
      {&CLASHING_LIBRARY, "Thing", "two enumeration values are named None"},
  };
  // Each case must yield the reason string, not files, and that string must contain the expected
  // text.
  for (const auto& refused : cases) {
    auto written = writeWrapper(*refused.library, refused.className, "x.h");
    ASSERT_TRUE(std::holds_alternative<std::string>(written)) << refused.reason;
    EXPECT_TRUE(has(std::get<std::string>(written), refused.reason)) << std::get<std::string>(written);
  }
}

}  // namespace
}  // namespace quorlin::typelib_wrapper
