// The runtime's component category manager, made through activation.
#include <gtest/gtest.h>

#include <cstring>

#include "quorlin/platform/comcat.h"
#include "quorlin/platform/registry.h"
#include "quorlin/testing/private_hive.h"

namespace {

using quorlin::com::ComPtr;
using quorlin::com::guidText;
using quorlin::platform::registryText;

// A class id used only as the owner of category memberships in these tests.
constexpr CLSID CLASS{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// Uses EXPECT so that a failed activation returns a null manager, which each test then stops on
// with ASSERT_TRUE.
ComPtr<ICatRegister> categoryManager() {
  ComPtr<ICatRegister> manager;
  EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                             IID_ICatRegister, manager.putVoid()),
            S_OK);
  return manager;
}

// strncpy pads with NULs; a description as long as the field would be left unterminated.
CATEGORYINFO info(const CATID& catid, LCID lcid, const char* description) {
  CATEGORYINFO result{catid, lcid, {}};
  std::strncpy(result.szDescription, description, CATEGORY_DESCRIPTION_CHARS);
  return result;
}

// Each locale's description is stored as a value named by the LCID in hex, so 0x409 becomes "409",
// under the category's key.
TEST(ComponentCategories, WritesCategoriesAndMemberships) {
  quorlin::testing::PrivateHive hive;
  auto manager = categoryManager();
  ASSERT_TRUE(manager);
  const CATEGORYINFO categories[] = {info(CATID_SafeForScripting, 0x409, "Scriptable"),
                                     info(CATID_SafeForScripting, 0x407, "Skriptfähig"),
                                     info(CATID_SafeForInitializing, 0x409, "Initializable")};
  ASSERT_EQ(manager->RegisterCategories(3, categories), S_OK);
  const std::string scripting = "Component Categories\\" + guidText(CATID_SafeForScripting);
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, scripting, "409"), "Scriptable");
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, scripting, "407"), "Skriptfähig");

  const CATID both[] = {CATID_SafeForScripting, CATID_SafeForInitializing};
  ASSERT_EQ(manager->RegisterClassImplCategories(CLASS, 2, both), S_OK);
  const std::string implemented = "CLSID\\" + guidText(CLASS) + "\\Implemented Categories";
  // A membership is written as a subkey, named by the category GUID, under Implemented Categories.
  EXPECT_NE(hive.text().find("[HKEY_CLASSES_ROOT\\" + implemented + "\\" +
                             guidText(CATID_SafeForInitializing) + "]"),
            std::string::npos);

  // Removing one of two memberships keeps the key. Removing both again succeeds although one is
  // already gone, and the emptied key is deleted too.
  ASSERT_EQ(manager->UnRegisterClassImplCategories(CLASS, 1, both), S_OK);
  EXPECT_NE(hive.text().find(implemented), std::string::npos) << "one membership is left";
  ASSERT_EQ(manager->UnRegisterClassImplCategories(CLASS, 2, both), S_OK)
      << "a membership already gone counts as removed";
  EXPECT_EQ(hive.text().find("Implemented Categories"), std::string::npos)
      << "the emptied key goes too:\n"
      << hive.text();
  ASSERT_EQ(manager->UnRegisterCategories(1, &CATID_SafeForScripting), S_OK);
  EXPECT_EQ(hive.text().find(guidText(CATID_SafeForScripting)), std::string::npos);
}

// A description that fills the whole field with no NUL, or a null array, is refused before
// anything is written. Once the hive file is unreadable, each write reports E_FAIL and leaves the
// file untouched.
TEST(ComponentCategories, RefusesBadRecordsAndReportsARefusingHive) {
  quorlin::testing::PrivateHive hive;
  auto manager = categoryManager();
  ASSERT_TRUE(manager);
  CATEGORYINFO unterminated{CATID_SafeForScripting, 0x409, {}};
  std::memset(unterminated.szDescription, 'x', sizeof unterminated.szDescription);
  EXPECT_EQ(manager->RegisterCategories(1, &unterminated), E_INVALIDARG);
  EXPECT_EQ(manager->RegisterCategories(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(hive.text(), "") << "nothing was written";

  hive.write("not a hive\n");
  const CATEGORYINFO sound = info(CATID_SafeForScripting, 0x409, "Scriptable");
  EXPECT_EQ(manager->RegisterCategories(1, &sound), E_FAIL);
  EXPECT_EQ(manager->RegisterClassImplCategories(CLASS, 1, &CATID_SafeForScripting), E_FAIL);
  EXPECT_EQ(manager->UnRegisterClassImplCategories(CLASS, 1, &CATID_SafeForScripting), E_FAIL);
  EXPECT_EQ(hive.text(), "not a hive\n");
}

}  // namespace
