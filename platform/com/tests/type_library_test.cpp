// Type libraries embedded in modules, loaded by path and through their
// registration.
#include <gtest/gtest.h>

#include "quorlin/platform/activation.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/typelib.h"
#include "quorlin/testing/private_hive.h"
#include "test_server.h"

namespace {

using quorlin::com::ComPtr;
using quorlin::com::guidText;
using quorlin::platform::registryText;

// The test server module, which sits in the test plugin folder.
std::string testServerPath() { return quorlin::testing::testPluginDir() + "/test_server.so"; }

TEST(TypeLibraries, LoadFromTheModuleThatEmbedsThem) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLib(testServerPath().c_str(), library.put()), S_OK);
  const quorlin::com::TypeLibrary* data = nullptr;
  ASSERT_EQ(library->GetLibrary(&data), S_OK);
  EXPECT_STREQ(data->name, "TestCounterLib");
  EXPECT_NE(data->findInterface(IID_ITestCounter), nullptr);
  const std::string ordinalModule = quorlin::testing::testPluginDir() + "/ordinal_module.so";
  // Neither of these two gives a type library, one an existing module and one a path that doesn't
  // load; both return TYPE_E_CANTLOADLIBRARY.
  EXPECT_EQ(LoadTypeLib(ordinalModule.c_str(), library.put()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib("/nowhere/module.so", library.put()), TYPE_E_CANTLOADLIBRARY);
}

TEST(TypeLibraries, RegisterFindAndUnregister) {
  // hive.text() at the end gives the registry contents that are searched for leftovers.
  quorlin::testing::PrivateHive hive;
  // Another library's interface, which must survive.
  const std::string other = "Interface\\{00000000-0000-0000-0000-0000000000AA}";
  // 39 bytes are the 38 characters of the braced GUID and its terminating NUL.
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, (other + "\\TypeLib").c_str(), nullptr, REG_SZ,
                            "{00000000-0000-0000-0000-0000000000BB}", 39),
            ERROR_SUCCESS);
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLib(testServerPath().c_str(), library.put()), S_OK);
  // Nothing is registered yet, so the lookup fails; it also leaves library null, which is why the
  // library is loaded a second time.
  EXPECT_EQ(LoadRegTypeLib(LIBID_TestCounterLib, 2, 1, 0x409, library.put()), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(LoadTypeLib(testServerPath().c_str(), library.put()), S_OK);
  const char* path = nullptr;
  ASSERT_EQ(library->GetPath(&path), S_OK);
  // Registration writes the module's own path under locale 0 only.
  ASSERT_EQ(RegisterTypeLib(library.get(), path, "/help/folder"), S_OK);

  const std::string version = "TypeLib\\" + guidText(LIBID_TestCounterLib) + "\\2.1";
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, version), "Test counter library");
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, version + "\\0\\win32"), path);
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, version + "\\HELPDIR"), "/help/folder");
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, version + "\\FLAGS"), "0");
  const std::string interface = "Interface\\" + guidText(IID_ITestCounter);
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, interface), "ITestCounter");
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, interface + "\\TypeLib"), guidText(LIBID_TestCounterLib));
  // The version is a named value on the TypeLib key, next to its unnamed libid value.
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, interface + "\\TypeLib", "Version"), "2.1");

  // Found under the locale's own key, its primary language or locale 0.
  ComPtr<ITypeLib> registered;
  // The locale 0x0C09 is tried as key c09, then as 0x0C09 & 0x3FF = 9, and is found under 0, the
  // only locale that registration writes.
  ASSERT_EQ(LoadRegTypeLib(LIBID_TestCounterLib, 2, 1, 0x0C09, registered.put()), S_OK);
  const quorlin::com::TypeLibrary* data = nullptr;
  registered->GetLibrary(&data);
  EXPECT_EQ(data->libid, LIBID_TestCounterLib);
  // Version 1.0 was never registered.
  EXPECT_EQ(LoadRegTypeLib(LIBID_TestCounterLib, 1, 0, 0, registered.put()), TYPE_E_LIBNOTREGISTERED);

  EXPECT_EQ(UnRegisterTypeLib(LIBID_TestCounterLib, 2, 1, 0, SYS_WIN32), S_OK);
  // The version key is gone after the first call, so a second call fails.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_TestCounterLib, 2, 1, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
  const std::string text = hive.text();
  // The library's whole key goes once its last version is removed, and every interface that named
  // it goes too, while the unrelated interface set up at the start stays.
  EXPECT_EQ(text.find("TypeLib\\" + guidText(LIBID_TestCounterLib)), std::string::npos) << text;
  EXPECT_EQ(text.find(guidText(IID_ITestCounter)), std::string::npos) << text;
  EXPECT_NE(text.find(other), std::string::npos) << "another library's interface stays";
}

}  // namespace
