// Construction and destruction in their order: the default filter folder
// from the module's folder and the settings value, the FilterPath and
// InternetEnable rules, and what destruction closes and stops.
#include <filesystem>

#include "fake_engine.h"
#include "quorlin/platform/registry.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;

// Canonical form, so the expected folder compares equal however the test's module path is spelt.
std::string canonicalModuleDir() {
  return std::filesystem::canonical(quorlin::testing::moduleDir()).string();
}

// Writes the settings value "FilterPath" for the test's life.
class SettingsValue {
 public:
  // Creates or opens the settings key for the current user and writes FilterPath with exactly the
  // type and bytes given.
  SettingsValue(DWORD type, const std::vector<BYTE>& data) {
    HKEY key = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    key_ = UniqueRegistryKey(key);
    EXPECT_EQ(RegSetValueExA(key, "FilterPath", 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  // Only the value is deleted; the key stays, and key_ then closes its handle.
  ~SettingsValue() { RegDeleteValueA(key_.get(), "FilterPath"); }

 private:
  UniqueRegistryKey key_;
};

// A string's bytes with its NUL, as REG_SZ data carries it.
std::vector<BYTE> text(const std::string& value) {
  std::vector<BYTE> bytes(value.begin(), value.end());
  bytes.push_back(0);
  return bytes;
}

using ControlLifecycle = ControlFixture;

TEST_F(ControlLifecycle, TheSettingsValueOfAnyTypeReplacesTheModuleFolder) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    std::string expected;
  };
  // Whatever the registry type, the bytes are read up to the first NUL and cut to 259 characters;
  // an empty value gives an empty path, not the module folder.
  const Case table[] = {
      {"a string", REG_SZ, text("/opt/quorlin/filters"), "/opt/quorlin/filters"},
      {"an expandable string", REG_EXPAND_SZ, text("/srv/f"), "/srv/f"},
      {"binary bytes up to a NUL", REG_BINARY, {'/', 'b', 0, 'x'}, "/b"},
      {"a number's bytes", REG_DWORD, {'/', 'd', 'w', 0}, "/dw"},
      {"an empty value", REG_SZ, {}, ""},
      {"a long value, cut at 259", REG_SZ, text(std::string(300, 'q')), std::string(259, 'q')},
  };
  for (const Case& c : table) {
    // Written before create() so the new control reads it while it is being constructed.
    SettingsValue value(c.type, c.data);
    create();
    EXPECT_EQ(host_->get("FilterPath").toString(), c.expected) << c.what;
    // A blank write restores the default, which is the settings value again, not the module
    // folder.
    EXPECT_EQ(host_->put("FilterPath", Variant(" ")), S_OK);
    EXPECT_EQ(host_->get("FilterPath").toString(), c.expected) << c.what << ", again after a blank";
  }
  host_.reset();  // no settings key stays open: the leak check sees it
}

TEST_F(ControlLifecycle, ABlankOrEmptyFilterPathGivesTheModuleFolder) {
  // A leading space makes the whole value count as blank, so " /ignored" also gives the module
  // folder.
  for (const char* blank : {" ", "", " /ignored"}) {
    ASSERT_EQ(host_->put("FilterPath", Variant("/elsewhere")), S_OK);
    ASSERT_EQ(host_->put("FilterPath", Variant(blank)), S_OK);
    EXPECT_EQ(host_->get("FilterPath").toString(), canonicalModuleDir()) << '"' << blank << '"';
  }
  // Paths written by the host are cut to 259 characters too.
  ASSERT_EQ(host_->put("FilterPath", Variant(std::string(300, 'p'))), S_OK);
  EXPECT_EQ(host_->get("FilterPath").toString(), std::string(259, 'p'));
}

TEST_F(ControlLifecycle, ANewFilterPathWaitsUntilTheEngineStartsAgain) {
  ASSERT_EQ(core_->StartEngineAndFilters(), 1);
  EXPECT_EQ(log_->front(), "EngineStart(" + canonicalModuleDir() + ")");
  log_->clear();
  ASSERT_EQ(host_->put("FilterPath", Variant("/new/filters")), S_OK);
  EXPECT_TRUE(core_->m_engineStarted) << "the engine keeps the folder it was started with";
  EXPECT_TRUE(log_->empty());
  EXPECT_TRUE(host_->isDirty());

  // The blank clears the started flag without stopping the engine, so the next start runs
  // EngineStart from the module folder and lists the filters again.
  ASSERT_EQ(host_->put("FilterPath", Variant(" ")), S_OK);
  EXPECT_FALSE(core_->m_engineStarted);
  EXPECT_TRUE(log_->empty()) << "the reset stops nothing";
  ASSERT_EQ(core_->StartEngineAndFilters(), 1);
  EXPECT_EQ(*log_, (CallLog{"EngineStart(" + canonicalModuleDir() + ")", "GetFilterList"}));
}

TEST_F(ControlLifecycle, InternetEnableCallsTheEngineOnce) {
  // Only the first true reaches the engine; the later false and true call nothing more.
  for (bool value : {true, true, false, true}) ASSERT_EQ(host_->put("InternetEnable", Variant(value)), S_OK);
  EXPECT_EQ(*log_, CallLog{"EnableInternet"});
  EXPECT_EQ(host_->get("InternetEnable").toBool(), true);
  EXPECT_TRUE(host_->isDirty());
}

TEST_F(ControlLifecycle, NoFilterFoundLeavesTheEngineUnstartedAndTheDocumentAlone) {
  loadDocument();
  engine_->filterCount = 0;
  // The blank path clears the started flag, so the next start asks the engine again and finds no
  // filter.
  host_->put("FilterPath", Variant(" "));
  EXPECT_EQ(core_->StartEngineAndFilters(), 0);
  EXPECT_FALSE(core_->m_engineStarted);
  log_->clear();
  EXPECT_EQ(core_->OpenDocumentFile(), 0);
  EXPECT_TRUE(log_->empty());
  EXPECT_TRUE(core_->IsDocumentLoaded());
}

TEST_F(ControlLifecycle, OpeningPicksTheFilterByExtensionAndSetsTheRecord) {
  struct Case {
    const char* file;
    std::string filter;
  };
  ASSERT_EQ(core_->StartEngineAndFilters(), 1);
  // -1 is expected when no filter matches, as for the partial extension .ti or for no extension at
  // all.
  for (const Case& c : {Case{"/d/a.TIFF", "1"}, Case{"/d/b.bmp", "0"}, Case{"/d/c.ti", "-1"},
                        Case{"/d/noextension", "-1"}}) {
    host_->put("FileName", Variant(c.file));
    host_->put("NoWarningBoxes", Variant(true));
    host_->put("DitherAllPictures", Variant(int16_t{3}));
    log_->clear();
    ASSERT_EQ(core_->OpenDocumentFile(), 1) << c.file;
    // Checked one from the end, because one more call follows the open.
    EXPECT_EQ((*log_)[log_->size() - 2], "OpenDocument(" + c.filter + ")") << c.file;
    EXPECT_EQ(core_->m_doc.openFlags, 0x22u);
    EXPECT_STREQ(core_->m_doc.fileName, c.file);
  }
  log_->clear();
  // 260 characters do not fit the record: the open fails after the old document has already been
  // closed, leaving 0 pages.
  host_->put("FileName", Variant(std::string(260, 'x')));
  EXPECT_EQ(core_->OpenDocumentFile(), 0) << "a name the record cannot hold opens nothing";
  EXPECT_EQ(*log_, (CallLog{"HookDocumentClosing", "CloseDocument"}));
  com::Variant pages;
  ASSERT_EQ(host_->call("GetNumPages", {}, &pages), S_OK);
  EXPECT_EQ(pages.lVal, 0);
}

TEST_F(ControlLifecycle, DestructionClosesTheDocumentThenStopsTheEngine) {
  loadDocument();
  log_->clear();
  host_.reset();
  EXPECT_EQ(*log_, (CallLog{"HookDocumentClosing", "CloseDocument", "EngineStop"}));
}

TEST_F(ControlLifecycle, DestructionStopsOnlyAnEngineThatWasStarted) {
  // A control that never started the engine calls nothing when destroyed.
  host_.reset();
  EXPECT_TRUE(log_->empty());
  create();
  ASSERT_EQ(core_->StartEngineAndFilters(), 1);
  host_->put("FilterPath", Variant(" "));  // clears the started flag; the engine still runs
  log_->clear();
  host_.reset();
  // EngineStop is still called, although the started flag was cleared.
  EXPECT_EQ(*log_, CallLog{"EngineStop"});
}

}  // namespace
}  // namespace quorlin::control::testing
