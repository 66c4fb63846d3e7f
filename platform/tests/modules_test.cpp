/*
 * Loads the ordinal test module, and finds the runtime itself, to check the loader calls. It
 * covers exports found by name and by ordinal, and failures with ERROR_PROC_NOT_FOUND and
 * ERROR_MOD_NOT_FOUND. It also checks that handles stop working after FreeLibrary and that file
 * names are canonical paths, even when reached by address or through a symlink. moduleFolderOf is
 * tested for the program, heap memory and null.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/testing/temp_dir.h"

namespace {

// Its ordinal table gives AddNumbers ordinal 7 and ModuleMarker ordinal 9, so ordinal 8 names
// nothing.
const std::string ORDINAL_MODULE_PATH = quorlin::testing::testPluginDir() + "/ordinal_module.so";
using AddNumbers = int(WINAPI*)(int, int);

TEST(Modules, ExportsResolveByNameAndByOrdinal) {
  const HMODULE module = LoadLibraryA(ORDINAL_MODULE_PATH.c_str());
  ASSERT_NE(module, 0u);
  auto byName = reinterpret_cast<AddNumbers>(GetProcAddress(module, "AddNumbers"));
  auto byOrdinal = reinterpret_cast<AddNumbers>(GetProcAddress(module, MAKEINTRESOURCEA(7)));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName, byOrdinal);
  EXPECT_EQ(byOrdinal(2, 3), 5);

  SetLastError(0);
  // The last error was cleared just before, so ERROR_PROC_NOT_FOUND must come from this lookup.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(8)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  // A symbol of a dependency (the runtime) is not this module's export.
  EXPECT_EQ(GetProcAddress(module, "GlobalAlloc"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  // The second FreeLibrary fails because the first released this test's only load.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "AddNumbers"), nullptr);
}

TEST(Modules, FileNameIsTheRealPathAlsoFromAnAddress) {
  const HMODULE module = LoadLibraryA(ORDINAL_MODULE_PATH.c_str());
  ASSERT_NE(module, 0u);
  char name[4096];
  const DWORD length = GetModuleFileNameA(module, name, sizeof name);
  // canonical resolves links and relative parts, so the reported name must be the real path.
  const std::string expected = std::filesystem::canonical(ORDINAL_MODULE_PATH).string();
  EXPECT_EQ(std::string(name, length), expected);

  const FARPROC marker = GetProcAddress(module, "ModuleMarker");
  HMODULE fromAddress = 0;
  // FROM_ADDRESS takes an address inside the module's code; the handle it gives is freed on its
  // own below, apart from module.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<const char*>(marker), &fromAddress));
  EXPECT_EQ(std::string(name, GetModuleFileNameA(fromAddress, name, sizeof name)), expected);
  FreeLibrary(fromAddress);

  // A buffer too small is filled, cut and terminated.
  char small[5];
  // With a 5-byte buffer the call returns the buffer size and keeps 4 characters plus the
  // terminator.
  EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), expected.substr(0, 4));
  FreeLibrary(module);
}

TEST(Modules, TheRuntimeKnowsItsOwnFile) {
  HMODULE runtime = 0;
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<const char*>(&GlobalAlloc), &runtime));
  char name[4096];
  const std::string path(name, GetModuleFileNameA(runtime, name, sizeof name));
  // The library that holds GlobalAlloc must sit in the build's module folder.
  EXPECT_EQ(std::filesystem::path(path).filename(), "libquorlin_platform.so");
  EXPECT_EQ(std::filesystem::path(path).parent_path(),
            std::filesystem::canonical(quorlin::testing::moduleDir()));
  FreeLibrary(runtime);
}

TEST(Modules, TheFolderOfAnAddressIsItsModulesRealFolder) {
  namespace fs = std::filesystem;
  using quorlin::platform::moduleFolderOf;
  using quorlin::testing::testDataDir;  // linked into the test program
  EXPECT_EQ(moduleFolderOf(reinterpret_cast<const void*>(&GlobalAlloc)),
            fs::canonical(quorlin::testing::moduleDir()).string());
  // The program itself, whose link map names no file.
  EXPECT_EQ(moduleFolderOf(reinterpret_cast<const void*>(&testDataDir)),
            fs::canonical("/proc/self/exe").parent_path().string());
  // A module loaded through a link of another name answers with its real folder.
  quorlin::testing::TempDir dir;
  const std::string link = dir.file("linked_module.so");
  // The link lives in the temp folder under another name, so the answer must follow it to the
  // plugin folder.
  ASSERT_EQ(::symlink(ORDINAL_MODULE_PATH.c_str(), link.c_str()), 0);
  const HMODULE module = LoadLibraryA(link.c_str());
  ASSERT_NE(module, 0u);
  EXPECT_EQ(moduleFolderOf(reinterpret_cast<const void*>(GetProcAddress(module, "ModuleMarker"))),
            fs::canonical(quorlin::testing::testPluginDir()).string());
  FreeLibrary(module);
  // Memory that no module holds.
  const auto heap = std::make_unique<int>(0);
  EXPECT_EQ(moduleFolderOf(heap.get()), std::nullopt);
  EXPECT_EQ(moduleFolderOf(nullptr), std::nullopt);
}

TEST(Modules, MissingLibraryFails) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("/nonexistent/CVF32NONE.so"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
