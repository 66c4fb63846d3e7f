// The control module as a COM server, in a private hive: its registration
// entry for entry, their removal, the component category manager's part,
// activation through the hive, and what the control tells hosts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "component_categories.h"
#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/platform/activation.h"
#include "quorlin/platform/comcat.h"
#include "quorlin/platform/dialog.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/ole.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/resources.h"
#include "quorlin/testing/private_hive.h"
#include "quorlin/testing/temp_dir.h"
#include "quorlin_ctrl.h"
#include "registry/hive.h"

namespace quorlin::control::testing {
namespace {

using com::ComPtr;
using com::guidText;
using com::Variant;
namespace fs = std::filesystem;

using ServerProc = HRESULT(WINAPI*)();
using GetClassObjectProc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// A control module loaded by path, its four exports bound by ordinal.
struct ServerModuleFile {
  // Resolves the path first so it matches the text registration writes. Then binds ordinals 1 to 4
  // as CanUnloadNow, GetClassObject, RegisterServer and UnregisterServer; a missing export leaves
  // its pointer null.
  explicit ServerModuleFile(const std::string& file) : path(fs::canonical(file).string()) {
    module = UniqueModule(LoadLibraryA(path.c_str()));
    canUnloadNow = reinterpret_cast<ServerProc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(1)));
    getClassObject =
        reinterpret_cast<GetClassObjectProc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(2)));
    registerServer = reinterpret_cast<ServerProc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(3)));
    unregisterServer = reinterpret_cast<ServerProc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(4)));
  }
  // True only when all four exports were found.
  bool complete() const { return canUnloadNow && getClassObject && registerServer && unregisterServer; }

  std::string path;
  // Holds the module handle the four function pointers were taken from.
  UniqueModule module;
  ServerProc canUnloadNow = nullptr;
  GetClassObjectProc getClassObject = nullptr;
  ServerProc registerServer = nullptr;
  ServerProc unregisterServer = nullptr;
};

std::string builtModule() { return quorlin::testing::moduleDir() + "/libquorlin.so"; }

// Every key and string value under HKEY_CLASSES_ROOT as lines "KEY" and
// "KEY | NAME = TEXT" ("@" for the default value), sorted.
std::set<std::string> classesRoot(const std::string& hiveText) {
  // Walks the parsed hive depth-first from HKEY_CLASSES_ROOT with an explicit stack. Subkeys are
  // queued before the key itself is read, and a path with no key object is skipped.
  auto hive = platform::Hive::parse(hiveText);
  std::set<std::string> lines;
  std::vector<std::string> pending{"HKEY_CLASSES_ROOT"};
  while (!pending.empty()) {
    const std::string path = pending.back();
    pending.pop_back();
    for (const std::string& name : hive.subkeyNames(path)) pending.push_back(path + "\\" + name);
    const platform::RegistryKey* key = hive.key(path);
    if (!key) continue;
    // Strips the root prefix and then its leading backslash, so "HKEY_CLASSES_ROOT\CLSID" becomes
    // "CLSID"; the root itself gives no key line.
    const std::string shown = path.substr(std::string("HKEY_CLASSES_ROOT").size());
    if (!shown.empty()) lines.insert(shown.substr(1));
    // Each value is shown as its raw bytes read as text, with one trailing NUL dropped, because
    // string values are stored with their terminator.
    for (const auto& [_, value] : key->values) {
      std::string text(value.data.begin(), value.data.end());
      if (!text.empty() && text.back() == '\0') text.pop_back();
      // Unnamed values print as "@", matching how expectedRegistration writes default values.
      lines.insert(shown.substr(1) + " | " + (value.name.empty() ? "@" : value.name) + " = " + text);
    }
  }
  return lines;
}

// What registration writes for the module at `path`, key for key.
std::set<std::string> expectedRegistration(const std::string& path) {
  // Key paths are built from the class, page and library GUIDs as text, so the set compares line
  // for line with what classesRoot produces.
  const std::string control = "CLSID\\" + guidText(CLSID_Quorlin);
  const std::string page = "CLSID\\" + guidText(CLSID_QuorlinPropPage);
  const std::string libid = guidText(LIBID_QUORLINLib);
  const std::string library = "TypeLib\\" + libid;
  const std::string scripting = "Component Categories\\" + guidText(CATID_SafeForScripting);
  const std::string initializing = "Component Categories\\" + guidText(CATID_SafeForInitializing);
  // Each key appears once as a bare line and once per value; HELPDIR is the folder that holds the
  // module.
  std::set<std::string> lines = {
      "QUORLIN.QuorlinCtrl.1",
      "QUORLIN.QuorlinCtrl.1 | @ = Quorlin Control",
      "QUORLIN.QuorlinCtrl.1\\CLSID",
      "QUORLIN.QuorlinCtrl.1\\CLSID | @ = " + guidText(CLSID_Quorlin),
      "QUORLIN.QuorlinCtrl.1\\Insertable",
      "QUORLIN.QuorlinCtrl.1\\Insertable | @ = ",
      "CLSID",
      control,
      control + " | @ = Quorlin Control",
      control + "\\ProgID",
      control + "\\ProgID | @ = QUORLIN.QuorlinCtrl.1",
      control + "\\InprocServer32",
      control + "\\InprocServer32 | @ = " + path,
      control + "\\InprocServer32 | ThreadingModel = Apartment",
      control + "\\ToolboxBitmap32",
      control + "\\ToolboxBitmap32 | @ = " + path + ", 1",
      control + "\\MiscStatus",
      control + "\\MiscStatus | @ = 0",
      control + "\\MiscStatus\\1",
      control + "\\MiscStatus\\1 | @ = 131473",
      control + "\\Control",
      control + "\\Control | @ = ",
      control + "\\TypeLib",
      control + "\\TypeLib | @ = " + libid,
      control + "\\Version",
      control + "\\Version | @ = 1.0",
      control + "\\Insertable",
      control + "\\Insertable | @ = ",
      control + "\\Implemented Categories",
      control + "\\Implemented Categories\\" + guidText(CATID_SafeForScripting),
      control + "\\Implemented Categories\\" + guidText(CATID_SafeForInitializing),
      page,
      page + " | @ = Quorlin Property Page",
      page + "\\InprocServer32",
      page + "\\InprocServer32 | @ = " + path,
      "Component Categories",
      scripting,
      scripting + " | 409 = Controls that are safely scriptable",
      initializing,
      initializing + " | 409 = Controls safely initializable from persistent data",
      "TypeLib",
      library,
      library + "\\1.0",
      library + "\\1.0 | @ = quorlin ActiveX Control module",
      library + "\\1.0\\FLAGS",
      library + "\\1.0\\FLAGS | @ = 0",
      library + "\\1.0\\HELPDIR",
      library + "\\1.0\\HELPDIR | @ = " + fs::path(path).parent_path().string(),
      library + "\\1.0\\0",
      library + "\\1.0\\0\\win32",
      library + "\\1.0\\0\\win32 | @ = " + path,
      "Interface",
  };
  // Both dispatch interfaces get the same five lines: the key, its name, and a TypeLib subkey
  // naming the library with version 1.0.
  for (const auto& [iid, name] : {std::pair{DIID__DQuorlin, "_DQuorlin"},
                                  std::pair{DIID__DQuorlinEvents, "_DQuorlinEvents"}}) {
    const std::string key = "Interface\\" + guidText(iid);
    lines.insert({key, key + " | @ = " + name, key + "\\TypeLib", key + "\\TypeLib | @ = " + libid,
                  key + "\\TypeLib | Version = 1.0"});
  }
  return lines;
}

TEST(ControlServer, RegistrationWritesEveryEntryTextForText) {
  quorlin::testing::PrivateHive hive;
  ServerModuleFile server(builtModule());
  ASSERT_TRUE(server.complete()) << "the four exports at ordinals 1 to 4";
  ASSERT_EQ(server.registerServer(), S_OK);
  const auto written = classesRoot(hive.text());
  const auto expected = expectedRegistration(server.path);
  // Checking both directions, with each missing or extra line named, amounts to set equality with
  // a readable failure.
  for (const std::string& line : expected) EXPECT_TRUE(written.count(line)) << "missing: " << line;
  for (const std::string& line : written) EXPECT_TRUE(expected.count(line)) << "extra: " << line;
  // The page's server key must carry no ThreadingModel, unlike the control's.
  EXPECT_EQ(platform::registryText(HKEY_CLASSES_ROOT,
                                   "CLSID\\" + guidText(CLSID_QuorlinPropPage) + "\\InprocServer32",
                                   "ThreadingModel"),
            std::nullopt);
  // Registering a second time succeeds and leaves exactly the same entries.
  EXPECT_EQ(server.registerServer(), S_OK) << "registering again";
  EXPECT_EQ(classesRoot(hive.text()), written);
}

// Content that registration must leave alone: settings, another class,
// another library with its interface, a file type, and the two standard
// categories as a system that has them holds them.
void writeOtherEntries() {
  // Writes one string value; the byte count includes the terminating NUL, which classesRoot strips
  // off again.
  auto set = [](HKEY root, const char* key, const char* name, const char* text) {
    ASSERT_EQ(RegSetKeyValueA(root, key, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1)),
              ERROR_SUCCESS);
  };
  set(HKEY_CURRENT_USER, "Software\\Corvalen\\Quorlin", "FilterPath", "/opt/filters");
  set(HKEY_CLASSES_ROOT, "CLSID\\{6A1B2C3D-0000-4000-8000-00000000000A}\\InprocServer32", nullptr,
      "/usr/lib/other.so");
  set(HKEY_CLASSES_ROOT, "TypeLib\\{6A1B2C3D-0000-4000-8000-00000000000B}\\1.0\\0\\win32", nullptr,
      "/usr/lib/other.so");
  set(HKEY_CLASSES_ROOT, "Interface\\{6A1B2C3D-0000-4000-8000-00000000000C}\\TypeLib", nullptr,
      "{6A1B2C3D-0000-4000-8000-00000000000B}");
  set(HKEY_CLASSES_ROOT, ".tg4", nullptr, "Quorlin.Drawing");
  // The two categories are written with the module's own description constants, as a system that
  // already has them would hold them.
  for (const auto& [catid, text] :
       {std::pair{CATID_SafeForScripting, SAFE_FOR_SCRIPTING_DESCRIPTION},
        std::pair{CATID_SafeForInitializing, SAFE_FOR_INITIALIZING_DESCRIPTION}})
    set(HKEY_CLASSES_ROOT, ("Component Categories\\" + guidText(catid)).c_str(), "409", text);
}

TEST(ControlServer, RemovalTakesAwayWhatRegistrationAddedAndNothingElse) {
  quorlin::testing::PrivateHive hive;
  writeOtherEntries();
  // The hive text before registration is the reference. After registering and unregistering, it
  // must match byte for byte; a second unregister, finding nothing, returns SELFREG_E_TYPELIB and
  // still changes nothing.
  const std::string before = hive.text();
  ServerModuleFile server(builtModule());
  ASSERT_EQ(server.registerServer(), S_OK);
  ASSERT_NE(hive.text(), before);
  ASSERT_EQ(server.unregisterServer(), S_OK);
  EXPECT_EQ(hive.text(), before) << "byte for byte";
  EXPECT_EQ(server.unregisterServer(), SELFREG_E_TYPELIB) << "nothing left to remove";
  EXPECT_EQ(hive.text(), before);
}

// On a hive without the standard categories, removal leaves their shared
// definitions (other classes may be members) and nothing else.
TEST(ControlServer, RemovalLeavesOnlyTheSharedCategoryDefinitions) {
  quorlin::testing::PrivateHive hive;
  ServerModuleFile server(builtModule());
  ASSERT_EQ(server.registerServer(), S_OK);
  ASSERT_EQ(server.unregisterServer(), S_OK);
  std::set<std::string> left;
  // Only value lines, those containing " | ", are kept; bare key lines such as "CLSID" may remain.
  for (const std::string& line : classesRoot(hive.text()))
    if (line.find(" | ") != std::string::npos) left.insert(line);
  const std::set<std::string> categories = {
      "Component Categories\\" + guidText(CATID_SafeForScripting) +
          " | 409 = Controls that are safely scriptable",
      "Component Categories\\" + guidText(CATID_SafeForInitializing) +
          " | 409 = Controls safely initializable from persistent data"};
  EXPECT_EQ(left, categories);
  const auto parsed = platform::Hive::parse(hive.text());
  // The three top keys must be left with no subkeys.
  for (const char* key : {"CLSID", "Interface", "TypeLib"})
    EXPECT_TRUE(parsed.subkeyNames(std::string("HKEY_CLASSES_ROOT\\") + key).empty()) << key;
}

// A category manager in place of the runtime's, offered by the test: made
// or not, recording the membership removals and failing the chosen one.
class StandInManager final : public ICatRegister, public IClassFactory {
 public:
  // When false, CreateInstance refuses with REGDB_E_CLASSNOTREG, as if no manager were registered.
  bool creatable = true;
  // The CATID whose membership removal fails; it is matched against the first CATID of each call.
  std::optional<CATID> failRemovalOf;
  // Every CATID passed to UnRegisterClassImplCategories, in call order.
  std::vector<CATID> removals;

  // IUnknown is answered through the ICatRegister base; any other unknown interface clears the out
  // pointer and returns E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IClassFactory) *object = static_cast<IClassFactory*>(this);
    else if (iid == IID_ICatRegister || iid == IID_IUnknown) *object = static_cast<ICatRegister*>(this);
    else return *object = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // The counts are fixed because the object lives on the test's stack, so no Release ever frees
  // it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
    *object = nullptr;
    return creatable ? QueryInterface(iid, object) : REGDB_E_CLASSNOTREG;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  HRESULT RegisterCategories(ULONG, const CATEGORYINFO*) override { return S_OK; }
  HRESULT UnRegisterCategories(ULONG, const CATID*) override { return S_OK; }
  HRESULT RegisterClassImplCategories(REFCLSID, ULONG, const CATID*) override { return S_OK; }
  // Records all CATIDs of the call before deciding; only the first one is compared with
  // failRemovalOf.
  HRESULT UnRegisterClassImplCategories(REFCLSID, ULONG count, const CATID* catids) override {
    removals.insert(removals.end(), catids, catids + count);
    return failRemovalOf && catids[0] == *failRemovalOf ? E_FAIL : S_OK;
  }
};

// Offers the stand-in as the category manager while it lives.
class OfferedManager {
 public:
  // Registers the class factory under the standard category manager's CLSID for in-process,
  // multiple use. The destructor revokes it by cookie, so the offer ends with the enclosing scope.
  explicit OfferedManager(StandInManager& manager) {
    CoRegisterClassObject(CLSID_StdComponentCategoriesMgr, static_cast<IClassFactory*>(&manager),
                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  ~OfferedManager() { CoRevokeClassObject(cookie_); }

 private:
  DWORD cookie_ = 0;
};

TEST(ControlServer, RegistersWithoutACategoryManagerButCannotRemoveWithout) {
  quorlin::testing::PrivateHive hive;
  ServerModuleFile server(builtModule());
  StandInManager manager;
  // The offered manager cannot be created, so registration runs without a category manager.
  manager.creatable = false;
  const OfferedManager offered(manager);
  ASSERT_EQ(server.registerServer(), S_OK);
  auto expected = expectedRegistration(server.path);
  // Drops both "Component Categories" and "Implemented Categories" lines, since each contains
  // "Categories".
  std::erase_if(expected, [](const std::string& line) { return line.find("Categories") != std::string::npos; });
  EXPECT_EQ(classesRoot(hive.text()), expected) << "everything but the categories";

  // Removal reports SELFREG_E_CLASS without a manager, yet the class entries of both the control
  // and the page are still removed.
  EXPECT_EQ(server.unregisterServer(), SELFREG_E_CLASS);
  const std::string text = hive.text();
  EXPECT_EQ(text.find(guidText(CLSID_Quorlin)), std::string::npos) << "the class entries went anyway";
  EXPECT_EQ(text.find(guidText(CLSID_QuorlinPropPage)), std::string::npos) << "so did the page's";
}

TEST(ControlServer, RemovalFailsWhenAMembershipRemovalFails) {
  struct Case {
    std::optional<CATID> failing;
    std::vector<CATID> tried;
    HRESULT result;
  };
  // Removal tries SafeForInitializing, then SafeForScripting, and stops at the first failure.
  // Failing the first leaves the second untried; failing the second leaves both tried.
  const Case cases[] = {
      {std::nullopt, {CATID_SafeForInitializing, CATID_SafeForScripting}, S_OK},
      {CATID_SafeForInitializing, {CATID_SafeForInitializing}, SELFREG_E_CLASS},
      {CATID_SafeForScripting, {CATID_SafeForInitializing, CATID_SafeForScripting}, SELFREG_E_CLASS},
  };
  for (const Case& c : cases) {
    // Each case gets its own hive and registration, so no case sees another's state.
    quorlin::testing::PrivateHive hive;
    ServerModuleFile server(builtModule());
    ASSERT_EQ(server.registerServer(), S_OK);
    StandInManager manager;
    manager.failRemovalOf = c.failing;
    const OfferedManager offered(manager);
    EXPECT_EQ(server.unregisterServer(), c.result);
    EXPECT_EQ(manager.removals, c.tried);
  }
}

TEST(ControlServer, ARegistrationTheHiveRefusesChangesNothing) {
  quorlin::testing::PrivateHive hive;
  // In this hive a string value lacks its closing quote. Both calls return SELFREG_E_TYPELIB and
  // the text stays exactly as written.
  const std::string damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"Cut\"=\"no end\n";
  hive.write(damaged);
  ServerModuleFile server(builtModule());
  EXPECT_EQ(server.registerServer(), SELFREG_E_TYPELIB);
  EXPECT_EQ(server.unregisterServer(), SELFREG_E_TYPELIB);
  EXPECT_EQ(hive.text(), damaged);
}

// A small 24-bit BMP of 4 x 2 pixels.
std::vector<uint8_t> smallBmp() {
  std::vector<uint8_t> bytes = {'B', 'M'};
  auto put = [&bytes](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  // The BMP header fields are written in order, little-endian, each at its width. File size 14 +
  // 40 + 24 = 78, pixel offset 54 = 14 + 40, a 40-byte info header, 4 by 2 pixels, 1 plane, 24
  // bits, no compression and 24 bytes of pixels.
  for (auto [value, width] : {std::pair{14u + 40 + 24, 4}, {0u, 4}, {54u, 4}, {40u, 4}, {4u, 4},
                              {2u, 4}, {1u, 2}, {24u, 2}, {0u, 4}, {24u, 4}, {2835u, 4},
                              {2835u, 4}, {0u, 4}, {0u, 4}})
    put(value, width);
  // Each row is 4 pixels of 3 bytes, 12 bytes that need no padding, so 2 rows take 24 bytes.
  for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<uint8_t>(i * 10));
  return bytes;
}

TEST(ControlServer, ActivationByProgIdMakesAWorkingControlFromAnotherFolder) {
  quorlin::testing::PrivateHive hive;
  quorlin::testing::TempDir other;
  // The module and the libraries copied with it go into a new folder, so a control that works
  // there must have been loaded from that folder.
  for (const char* file : {"libquorlin.so", "libtamblor32.so", "libquorlinhook.so", "CVF32BMP.so"})
    fs::copy_file(quorlin::testing::moduleDir() + "/" + file, other.file(file));
  const std::string folder = fs::canonical(other.path()).string();
  {
    ServerModuleFile copy(other.file("libquorlin.so"));
    ASSERT_EQ(copy.registerServer(), S_OK);
  }
  quorlin::testing::writeFileBytes(other.file("small.bmp"), smallBmp());

  CLSID clsid{};
  // The ProgID that registration wrote must resolve to the control's CLSID.
  ASSERT_EQ(CLSIDFromProgID("QUORLIN.QuorlinCtrl.1", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_Quorlin);
  ComPtr<IUnknown> made;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, made.putVoid()), S_OK);
  ServerModuleFile copy(other.file("libquorlin.so"));  // the module activation loaded
  auto hosted = HostedControl::adopt(std::move(made));
  ASSERT_TRUE(hosted) << hosted.error().message;
  auto& host = *hosted;
  EXPECT_EQ(host->get("FilterPath").toString(), folder) << "the control came from the other folder";
  const HWND window = host->showInWindow(200, 100);
  ASSERT_EQ(host->put("FileName", Variant(other.file("small.bmp"))), S_OK);
  ASSERT_EQ(host->put("Action", Variant(rView)), S_OK);
  // UpdateWindow paints at once. That runs rView on the small bitmap, which fires ViewComplete
  // with status 0 and gives a one-page document.
  UpdateWindow(window);
  ASSERT_FALSE(host->events().empty());
  EXPECT_EQ(host->events().back().name, "ViewComplete");
  EXPECT_EQ(host->events().back().arguments.at(0).toInt(), 0);
  Variant pages;
  EXPECT_EQ(host->call("GetNumPages", {}, &pages), S_OK);
  EXPECT_EQ(pages.toInt(), 1);

  // CanUnloadNow answers S_FALSE while the control lives and S_OK once it is released.
  // CoFreeUnusedLibraries then unloads the idle server, dropping the live handle count by one.
  EXPECT_EQ(copy.canUnloadNow(), S_FALSE) << "while the control lives";
  hosted->reset();
  EXPECT_EQ(copy.canUnloadNow(), S_OK) << "once it is gone";
  const size_t handles = QuorlinLiveHandles();
  CoFreeUnusedLibraries();
  EXPECT_EQ(QuorlinLiveHandles(), handles - 1) << "the idle server was unloaded";
}

TEST(ControlServer, TheControlTellsHostsItsClassMiscStatusVerbsAndPage) {
  auto hosted = HostedControl::create();
  ASSERT_TRUE(hosted) << hosted.error().message;
  auto& host = *hosted;
  auto object = ComPtr<IDispatch>::share(host->dispatch()).query<IOleObject>(IID_IOleObject);
  ASSERT_TRUE(object);
  CLSID clsid{};
  EXPECT_EQ(object->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_Quorlin);
  DWORD status = 0;
  EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  // The same number as the MiscStatus\1 value that registration writes.
  EXPECT_EQ(status, 131473u);
  const OLEVERB* verbs = nullptr;
  ULONG count = 0;
  ASSERT_EQ(object->EnumVerbs(&verbs, &count), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(verbs[0].lpszVerbName, "&Edit");
  EXPECT_STREQ(verbs[1].lpszVerbName, "&Properties...");

  // DoVerb needs a window: before showInWindow, the primary verb is refused with
  // OLE_E_NOT_INPLACEACTIVE.
  EXPECT_EQ(object->DoVerb(OLEIVERB_PRIMARY, 0), OLE_E_NOT_INPLACEACTIVE) << "no window yet";
  const HWND window = host->showInWindow(50, 40);
  ValidateRect(window, nullptr);
  // The Edit verb invalidates the control's window.
  EXPECT_EQ(object->DoVerb(verbs[0].lVerb, 0), S_OK);
  EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE)) << "editing shows the control";
  // The properties verb makes the page through its registered class, which
  // this host, holding the module without registering it, cannot find.
  EXPECT_EQ(object->DoVerb(verbs[1].lVerb, window), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, window), REGDB_E_CLASSNOTREG);
  // A verb number the control does not list is refused with OLEOBJ_E_INVALIDVERB.
  EXPECT_EQ(object->DoVerb(5, window), OLEOBJ_E_INVALIDVERB);

  auto specify = object.query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
  ASSERT_TRUE(specify);
  CAUUID pages{};
  // GetPages allocates its CLSID array with the COM task allocator, so the caller frees pElems
  // with CoTaskMemFree.
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_TRUE(pages.pElems[0] == CLSID_QuorlinPropPage);
  CoTaskMemFree(pages.pElems);

  const com::TypeLibInterface* info = nullptr;
  ASSERT_EQ(host->dispatch()->GetTypeInfo(0, 0x409, &info), S_OK);
  EXPECT_STREQ(info->name, "_DQuorlin") << "unregistered: the control's own library";
}

TEST(ControlServer, ThePageFactoryMakesPagesThatHoldTheModule) {
  ServerModuleFile server(builtModule());
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(server.getClassObject(CLSID_QuorlinPropPage, IID_IClassFactory, factory.putVoid()), S_OK);
  ComPtr<IPropertyPage> page;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, page.putVoid()), S_OK);
  ComPtr<IPropertyPage> another;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, another.putVoid()), S_OK);
  // Each CreateInstance call makes a separate page.
  EXPECT_NE(page.get(), another.get());
  // The remaining page must stay usable after its factory and its sibling are released.
  factory.reset();
  another.reset();
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, "General");
  // pszTitle is task-allocated, so the caller frees it.
  CoTaskMemFree(info.pszTitle);

  auto hosted = HostedControl::create();
  ASSERT_TRUE(hosted) << hosted.error().message;
  IUnknown* objects[] = {(*hosted)->dispatch()};
  EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  IUnknown* notDispatch[] = {page.get()};
  // SetObjects accepts only objects that answer IDispatch. The page itself does not and gets
  // E_NOINTERFACE, while SetObjects(0, nullptr) detaches.
  EXPECT_EQ(page->SetObjects(1, notDispatch), E_NOINTERFACE);
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  hosted->reset();

  EXPECT_EQ(server.canUnloadNow(), S_FALSE) << "the page holds the module";
  page.reset();
  EXPECT_EQ(server.canUnloadNow(), S_OK);
  // The page CLSID is served, but the dispatch interface id is no creatable class, so
  // GetClassObject answers CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(server.getClassObject(DIID__DQuorlin, IID_IClassFactory, factory.putVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
}

// A control answers GetTypeInfo from the registered type library once there
// is one, and from its own library data before.
TEST(ControlServer, TypeInformationComesFromTheRegisteredLibrary) {
  quorlin::testing::PrivateHive hive;
  // Builds a control core straight from the engine and hook bound from the module folder, asks it
  // for type info and releases it. Only the returned pointer value is compared afterwards.
  auto typeInfoOfNewControl = [] {
    auto engine = bindEngine(quorlin::testing::moduleDir());
    auto hook = bindHook(quorlin::testing::moduleDir());
    EXPECT_TRUE(engine && hook);
    auto* core = new CQuorlinCtrl(ControlBindings{std::move(*engine), std::move(*hook),
                                                  reinterpret_cast<const void*>(&GlobalAlloc)});
    const com::TypeLibInterface* info = nullptr;
    EXPECT_EQ(core->GetTypeInfo(0, 0x409, &info), S_OK);
    core->Release();
    return info;
  };
  // Before registration, the answer is the first interface of the control's own library.
  const com::TypeLibInterface* own = &quorlinTypeLibrary().interfaces[0];
  EXPECT_EQ(typeInfoOfNewControl(), own);
  ServerModuleFile server(builtModule());
  ASSERT_EQ(server.registerServer(), S_OK);
  ComPtr<ITypeLib> registered;
  // Loads version 1.0 of the library that registration recorded and finds the same interface in
  // it; a new control must now answer with that one.
  ASSERT_EQ(LoadRegTypeLib(LIBID_QUORLINLib, 1, 0, 0x409, registered.put()), S_OK);
  const com::TypeLibrary* library = nullptr;
  registered->GetLibrary(&library);
  const com::TypeLibInterface* fromRegistry = library->findInterface(DIID__DQuorlin);
  ASSERT_NE(fromRegistry, own) << "the registered module's own data";
  EXPECT_EQ(typeInfoOfNewControl(), fromRegistry);
}

TEST(ControlServer, TheModuleCarriesItsVersionInformation) {
  const std::string path = builtModule();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << GetLastError();
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), handle, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010005u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00040000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010005u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00040000u);
  const std::pair<const char*, const char*> strings[] = {
      {"FileVersion", "1.5.4.0"},
      {"ProductVersion", "1.5.4.0"},
      {"InternalName", "QUORLIN"},
      {"OriginalFilename", "QUORLIN.OCX"},
      {"FileDescription", "Quorlin ActiveX Control Module"},
      {"ProductName", "Quorlin ActiveX Control Module"},
      {"CompanyName", "Corvalen"},
  };
  for (const auto& [name, text] : strings) {
    // Every string is read from one fixed language and code-page block.
    const std::string query = std::string("\\StringFileInfo\\040904E4\\") + name;
    ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), &value, &length)) << name;
    EXPECT_STREQ(static_cast<const char*>(value), text) << name;
  }
}

TEST(ControlServer, CategoryDescriptionsAreCutTo127Characters) {
  const std::string longText(200, 'd');
  // categoryInfo keeps the first 127 characters of a longer description and sets locale 0x0409; a
  // description that fits is kept whole.
  const CATEGORYINFO cut = categoryInfo(CATID_SafeForScripting, longText);
  EXPECT_EQ(std::string(cut.szDescription), longText.substr(0, 127));
  EXPECT_EQ(cut.lcid, 0x0409u);
  const CATEGORYINFO whole = categoryInfo(CATID_SafeForInitializing, SAFE_FOR_INITIALIZING_DESCRIPTION);
  EXPECT_STREQ(whole.szDescription, SAFE_FOR_INITIALIZING_DESCRIPTION);

  quorlin::testing::PrivateHive hive;
  // CreateComponentCategory writes the same cut text under the value "409" of the category key.
  ASSERT_EQ(CreateComponentCategory(CATID_SafeForScripting, longText), S_OK);
  EXPECT_EQ(platform::registryText(HKEY_CLASSES_ROOT,
                                   "Component Categories\\" + guidText(CATID_SafeForScripting), "409"),
            longText.substr(0, 127));
}

}  // namespace
}  // namespace quorlin::control::testing

namespace quorlin::control::testing {
namespace {

// Once the module is registered, the Properties verb finds the page's class
// in the hive and opens the frame over the control with the page in it; OK
// writes the page's edits back to the control.
TEST(ControlServer, ThePropertiesVerbOpensThePageFoundThroughTheRegisteredClass) {
  quorlin::testing::PrivateHive hive;
  ServerModuleFile server(builtModule());
  ASSERT_EQ(server.registerServer(), S_OK);
  auto hosted = HostedControl::create();
  ASSERT_TRUE(hosted) << hosted.error().message;
  auto& host = *hosted;
  // Monochrome starts false, so a true value after OK can only come from the page.
  ASSERT_EQ(host->put("Monochrome", Variant(false)), S_OK);
  auto object = ComPtr<IDispatch>::share(host->dispatch()).query<IOleObject>(IID_IOleObject);
  ASSERT_TRUE(object);
  const HWND window = host->showInWindow(50, 40);
  std::string title;
  std::vector<std::string> scales;
  // The scripted dialog records the frame title and the lines of item 203, then clicks item 206
  // and OK.
  platform::scriptHeadlessDialog([&](HWND frame) {
    const platform::DialogState state = platform::dialogState(frame);
    title = state.title;
    for (const platform::DialogItemState& item : state.items)
      if (item.id == 203) scales = item.lines;
    platform::clickItem(frame, 206);  // "&Monochrome"
    platform::clickItem(frame, IDOK);
  });
  // With the page's class now registered, the Properties verb succeeds and runs the scripted
  // dialog.
  EXPECT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, window), S_OK);
  EXPECT_EQ(title, "Quorlin Control Properties");
  EXPECT_EQ(scales, (std::vector<std::string>{"Normal", "Preserve Black", "Scale to Gray"}));
  EXPECT_TRUE(host->get("Monochrome").toBool()) << "OK applied the page";
  // The object and the host are released before unused libraries are freed.
  object.reset();
  host.reset();
  CoFreeUnusedLibraries();  // the module the page's class was loaded from
}

}  // namespace
}  // namespace quorlin::control::testing
