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

std::string canonicalModuleDir() {
  return std::filesystem::canonical(quorlin::testing::moduleDir()).string();
}

// Writes the settings value "FilterPath" for the test's life.
class SettingsValue {
 public:
  SettingsValue(DWORD type, const std::vector<BYTE>& data) {
    HKEY key = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    key_ = UniqueRegistryKey(key);
    EXPECT_EQ(RegSetValueExA(key, "FilterPath", 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  ~SettingsValue() { RegDeleteValueA(key_.get(), "FilterPath"); }

 private:
  UniqueRegistryKey key_;
};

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
  const Case table[] = {
      {"a string", REG_SZ, text("/opt/quorlin/filters"), "/opt/quorlin/filters"},
      {"an expandable string", REG_EXPAND_SZ, text("/srv/f"), "/srv/f"},
      {"binary bytes up to a NUL", REG_BINARY, {'/', 'b', 0, 'x'}, "/b"},
      {"a number's bytes", REG_DWORD, {'/', 'd', 'w', 0}, "/dw"},
      {"an empty value", REG_SZ, {}, ""},
      {"a long value, cut at 259", REG_SZ, text(std::string(300, 'q')), std::string(259, 'q')},
  };
  for (const Case& c : table) {
    SettingsValue value(c.type, c.data);
    create();
    EXPECT_EQ(host->get("FilterPath").toString(), c.expected) << c.what;
    EXPECT_EQ(host->put("FilterPath", Variant(" ")), S_OK);
    EXPECT_EQ(host->get("FilterPath").toString(), c.expected) << c.what << ", again after a blank";
  }
  host.reset();  // no settings key stays open: the leak check sees it
}

TEST_F(ControlLifecycle, ABlankOrEmptyFilterPathGivesTheModuleFolder) {
  for (const char* blank : {" ", "", " /ignored"}) {
    ASSERT_EQ(host->put("FilterPath", Variant("/elsewhere")), S_OK);
    ASSERT_EQ(host->put("FilterPath", Variant(blank)), S_OK);
    EXPECT_EQ(host->get("FilterPath").toString(), canonicalModuleDir()) << '"' << blank << '"';
  }
  ASSERT_EQ(host->put("FilterPath", Variant(std::string(300, 'p'))), S_OK);
  EXPECT_EQ(host->get("FilterPath").toString(), std::string(259, 'p'));
}

TEST_F(ControlLifecycle, ANewFilterPathWaitsUntilTheEngineStartsAgain) {
  ASSERT_EQ(core->StartEngineAndFilters(), 1);
  EXPECT_EQ(log->front(), "EngineStart(" + canonicalModuleDir() + ")");
  log->clear();
  ASSERT_EQ(host->put("FilterPath", Variant("/new/filters")), S_OK);
  EXPECT_TRUE(core->m_engineStarted) << "the engine keeps the folder it was started with";
  EXPECT_TRUE(log->empty());
  EXPECT_TRUE(host->isDirty());

  ASSERT_EQ(host->put("FilterPath", Variant(" ")), S_OK);
  EXPECT_FALSE(core->m_engineStarted);
  EXPECT_TRUE(log->empty()) << "the reset stops nothing";
  ASSERT_EQ(core->StartEngineAndFilters(), 1);
  EXPECT_EQ(*log, (CallLog{"EngineStart(" + canonicalModuleDir() + ")", "GetFilterList"}));
}

TEST_F(ControlLifecycle, InternetEnableCallsTheEngineOnce) {
  for (bool value : {true, true, false, true}) ASSERT_EQ(host->put("InternetEnable", Variant(value)), S_OK);
  EXPECT_EQ(*log, CallLog{"EnableInternet"});
  EXPECT_EQ(host->get("InternetEnable").toBool(), true);
  EXPECT_TRUE(host->isDirty());
}

TEST_F(ControlLifecycle, NoFilterFoundLeavesTheEngineUnstartedAndTheDocumentAlone) {
  loadDocument();
  engine->filterCount = 0;
  host->put("FilterPath", Variant(" "));
  EXPECT_EQ(core->StartEngineAndFilters(), 0);
  EXPECT_FALSE(core->m_engineStarted);
  log->clear();
  EXPECT_EQ(core->OpenDocumentFile(), 0);
  EXPECT_TRUE(log->empty());
  EXPECT_TRUE(core->IsDocumentLoaded());
}

TEST_F(ControlLifecycle, OpeningPicksTheFilterByExtensionAndSetsTheRecord) {
  struct Case {
    const char* file;
    std::string filter;
  };
  ASSERT_EQ(core->StartEngineAndFilters(), 1);
  for (const Case& c : {Case{"/d/a.TIFF", "1"}, Case{"/d/b.bmp", "0"}, Case{"/d/c.ti", "-1"},
                        Case{"/d/noextension", "-1"}}) {
    host->put("FileName", Variant(c.file));
    host->put("NoWarningBoxes", Variant(true));
    host->put("DitherAllPictures", Variant(int16_t{3}));
    log->clear();
    ASSERT_EQ(core->OpenDocumentFile(), 1) << c.file;
    EXPECT_EQ((*log)[log->size() - 2], "OpenDocument(" + c.filter + ")") << c.file;
    EXPECT_EQ(core->m_doc.openFlags, 0x22u);
    EXPECT_STREQ(core->m_doc.fileName, c.file);
  }
  log->clear();
  host->put("FileName", Variant(std::string(260, 'x')));
  EXPECT_EQ(core->OpenDocumentFile(), 0) << "a name the record cannot hold opens nothing";
  EXPECT_EQ(*log, (CallLog{"HookDocumentClosing", "CloseDocument"}));
  com::Variant pages;
  ASSERT_EQ(host->call("GetNumPages", {}, &pages), S_OK);
  EXPECT_EQ(pages.lVal, 0);
}

TEST_F(ControlLifecycle, DestructionClosesTheDocumentThenStopsTheEngine) {
  loadDocument();
  log->clear();
  host.reset();
  EXPECT_EQ(*log, (CallLog{"HookDocumentClosing", "CloseDocument", "EngineStop"}));
}

TEST_F(ControlLifecycle, DestructionStopsOnlyAnEngineThatWasStarted) {
  host.reset();
  EXPECT_TRUE(log->empty());
  create();
  ASSERT_EQ(core->StartEngineAndFilters(), 1);
  host->put("FilterPath", Variant(" "));  // clears the started flag; the engine still runs
  log->clear();
  host.reset();
  EXPECT_EQ(*log, CallLog{"EngineStop"});
}

}  // namespace
}  // namespace quorlin::control::testing
