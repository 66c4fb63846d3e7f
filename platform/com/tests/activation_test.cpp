// Activation through the hive: ProgIDs, class objects the process offers,
// in-process servers loaded from InprocServer32 and unloaded when they allow it.
#include <gtest/gtest.h>

#include "quorlin/platform/activation.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/registry.h"
#include "quorlin/testing/private_hive.h"
#include "test_server.h"

namespace {

using quorlin::com::ComPtr;
using quorlin::com::guidText;

// The module that serves CLSID_TestCounter in these tests.
std::string testServerPath() { return quorlin::testing::testPluginDir() + "/test_server.so"; }

// Sets the default value of a key under HKEY_CLASSES_ROOT, with the stored size counting the NUL.
// A failed ASSERT here ends only this helper, not the calling test.
void setClassesText(const std::string& key, const std::string& text) {
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, text.c_str(),
                            static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
}

// Activation loads the module named in the InprocServer32 default value.
void registerServer(const CLSID& clsid, const std::string& path) {
  setClassesText("CLSID\\" + guidText(clsid) + "\\InprocServer32", path);
}

// The braced upper-case form round-trips, and a buffer one character short is refused with 0.
// Lower-case digits are accepted. Each malformed string (empty, no braces, a short group, a
// trailing space, a wrong separator, a non-hex digit) fails and sets the output to GUID_NULL.
TEST(GuidText, RoundTripsAndRefusesWhatIsNotAGuid) {
  char text[CHARS_IN_GUID];
  ASSERT_EQ(StringFromGUID2(CLSID_TestCounter, text, sizeof text), CHARS_IN_GUID);
  EXPECT_STREQ(text, "{0D6F2A91-47C3-4E58-9B20-6A1CE4835F07}");
  EXPECT_EQ(StringFromGUID2(CLSID_TestCounter, text, CHARS_IN_GUID - 1), 0);
  CLSID read{};
  EXPECT_EQ(CLSIDFromString("{0d6f2a91-47c3-4e58-9b20-6a1ce4835f07}", &read), S_OK);
  EXPECT_TRUE(read == CLSID_TestCounter);
  for (const char* bad : {"", "0D6F2A91-47C3-4E58-9B20-6A1CE4835F07",
                          "{0D6F2A91-47C3-4E58-9B20-6A1CE4835F0}", "{0D6F2A91-47C3-4E58-9B20-6A1CE4835F07} ",
                          "{0D6F2A91+47C3-4E58-9B20-6A1CE4835F07}", "{0D6F2A9G-47C3-4E58-9B20-6A1CE4835F07}"}) {
    EXPECT_EQ(CLSIDFromString(bad, &read), CO_E_CLASSSTRING) << bad;
    EXPECT_TRUE(read == GUID_NULL) << bad;
  }
}

// ProgIDs match without regard to case. A ProgID whose CLSID value is not a GUID fails the same
// way as a missing or empty one.
TEST(Activation, FindsClassesByProgId) {
  quorlin::testing::PrivateHive hive;
  setClassesText("Test.Counter.1\\CLSID", guidText(CLSID_TestCounter));
  setClassesText("Test.Broken.1\\CLSID", "not a class");
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID("test.counter.1", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_TestCounter);
  EXPECT_EQ(CLSIDFromProgID("Test.Broken.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID("Test.Missing.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID("", &clsid), CO_E_CLASSSTRING);
}

// Three distinct failures are checked: no registration, a registered file that does not exist, and
// a module that loads but gives no class object. None of them may leave a module handle behind.
TEST(Activation, ReportsWhyAClassCannotBeMade) {
  quorlin::testing::PrivateHive hive;
  const CLSID missingFile{1, 2, 3, {4}};
  const CLSID noFactory{1, 2, 3, {5}};
  registerServer(missingFile, hive.folder().file("nowhere.so"));
  registerServer(noFactory, quorlin::testing::testPluginDir() + "/ordinal_module.so");
  // The baseline handle count, taken after the hive is set up.
  const size_t handles = QuorlinLiveHandles();
  struct Case {
    CLSID clsid;
    HRESULT expected;
  };
  const Case cases[] = {
      {CLSID_TestCounter, REGDB_E_CLASSNOTREG},
      {missingFile, CO_E_DLLNOTFOUND},
      {noFactory, CO_E_ERRORINDLL},
  };
  for (const Case& c : cases) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid()),
              c.expected)
        << guidText(c.clsid);
    EXPECT_FALSE(object);
  }
  EXPECT_EQ(QuorlinLiveHandles(), handles) << "a module that serves nothing is not kept";
}

TEST(Activation, LoadsAServerOnceAndUnloadsItWhenItAllows) {
  quorlin::testing::PrivateHive hive;
  registerServer(CLSID_TestCounter, testServerPath());
  const size_t handles = QuorlinLiveHandles();

  // Two instances of the same class show that one loaded server gives out separate objects with
  // separate counts.
  ComPtr<ITestCounter> first;
  ComPtr<ITestCounter> second;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             first.putVoid()),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             second.putVoid()),
            S_OK);
  EXPECT_EQ(first->Next(), 1);
  EXPECT_EQ(first->Next(), 2);
  EXPECT_EQ(second->Next(), 1) << "each request makes a new object";
  EXPECT_EQ(QuorlinLiveHandles(), handles + 1) << "the server is loaded once";

  // The server refuses a non-null outer object, so aggregation fails.
  ComPtr<IUnknown> aggregated;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, first.get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                             aggregated.putVoid()),
            CLASS_E_NOAGGREGATION);

  // Freeing unused libraries while second is still alive must not unload the server under it.
  first.reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(second->Next(), 2) << "a live object keeps its server loaded";
  second.reset();

  // A server lock taken through the class object outlives the release of that class object.
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.putVoid()),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(QuorlinLiveHandles(), handles + 1) << "a lock keeps the server loaded";
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.putVoid()),
            S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // Locks are counted, so a second unlock with no matching lock is refused.
  EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED) << "an unlock without its lock";
  factory.reset();

  CoFreeUnusedLibraries();
  EXPECT_EQ(QuorlinLiveHandles(), handles) << "the idle server is unloaded";
}

// A class object the process offers comes before the hive's server.
class OfferedFactory final : public IClassFactory {
 public:
  // A hand-written count that starts at 1 for the stack object. Release never deletes, so the test
  // can read references after revoking.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = (iid == IID_IUnknown || iid == IID_IClassFactory) ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  // Fails every request and counts it, so the test can tell that this factory answered rather than
  // the hive's server.
  HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
    *object = nullptr;
    ++requests;
    return E_ACCESSDENIED_FOR_TEST;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  static constexpr HRESULT E_ACCESSDENIED_FOR_TEST = makeHresult(0x80070005);
  ULONG references = 1;
  int requests = 0;
};

// A registered class object is used ahead of the hive. Revoking it works once and then reports
// CO_E_OBJNOTREG, and it gives back the reference it held. After that, activation falls through to
// the hive's server, which the final CoFreeUnusedLibraries unloads.
TEST(Activation, ClassObjectsOfferedByTheProcessComeFirst) {
  quorlin::testing::PrivateHive hive;
  registerServer(CLSID_TestCounter, testServerPath());
  OfferedFactory offered;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestCounter, &offered, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.putVoid()),
            OfferedFactory::E_ACCESSDENIED_FOR_TEST);
  EXPECT_EQ(offered.requests, 1);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(offered.references, 1u) << "revoking lets go of the object";
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.putVoid()),
            S_OK);
  object.reset();
  CoFreeUnusedLibraries();
}

}  // namespace
