// A module's resources: its string table through the loaded module, its
// version information read from the file as data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/resources.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/temp_dir.h"

namespace {

std::string testServerPath() { return quorlin::testing::testPluginDir() + "/test_server.so"; }

// String 1 is "Test Counter", 12 characters. A 5-byte buffer holds 4 characters and the NUL. A
// missing id returns 0, sets ERROR_RESOURCE_DATA_NOT_FOUND and leaves an empty string, and a
// module with no strings also returns 0.
TEST(ModuleResources, LoadsStringsFromTheModule) {
  quorlin::UniqueModule module(LoadLibraryA(testServerPath().c_str()));
  ASSERT_TRUE(module);
  char text[32];
  EXPECT_EQ(LoadStringA(module.get(), 1, text, sizeof text), 12);
  EXPECT_STREQ(text, "Test Counter");
  EXPECT_EQ(LoadStringA(module.get(), 1, text, 5), 4) << "cut to the buffer";
  EXPECT_STREQ(text, "Test");
  EXPECT_EQ(LoadStringA(module.get(), 2, text, sizeof text), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_STREQ(text, "");
  quorlin::UniqueModule plain(
      LoadLibraryA((quorlin::testing::testPluginDir() + "/ordinal_module.so").c_str()));
  EXPECT_EQ(LoadStringA(plain.get(), 1, text, sizeof text), 0) << "a module without strings";
}

// The handle starts at 99 to show that the size call sets it to 0. The error is read right after
// the size call, and a failed fill clears the block, so an empty result means failure either way.
std::vector<uint8_t> versionBlock(const std::string& path, DWORD& error) {
  DWORD handle = 99;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  error = GetLastError();
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  if (size && !GetFileVersionInfoA(path.c_str(), 0, size, block.data())) block.clear();
  return block;
}

TEST(ModuleResources, ReadsVersionInformationFromTheFile) {
  DWORD error = 0;
  const auto block = versionBlock(testServerPath(), error);
  ASSERT_FALSE(block.empty()) << error;
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00040005u);
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileVersion", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "2.3.4.5");
  EXPECT_EQ(length, 8u);
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\companyname", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "Tests");
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductName", &value, &length));
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040704E4\\CompanyName", &value, &length));
  std::vector<uint8_t> small(block.size() - 1);
  EXPECT_FALSE(GetFileVersionInfoA(testServerPath().c_str(), 0, static_cast<DWORD>(small.size()), small.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Files that are no module, have no version section, or are damaged are
// refused cleanly: every offset on the way is checked against the file.
TEST(ModuleResources, RefusesFilesWithoutSoundVersionInformation) {
  // Damaged copies of the test server are written into a temporary folder.
  quorlin::testing::TempDir dir;
  const auto module = quorlin::testing::readFileBytes(testServerPath());
  auto withBytes = [&](const std::string& name, std::vector<uint8_t> bytes) {
    quorlin::testing::writeFileBytes(dir.file(name), bytes);
    return dir.file(name);
  };
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    auto copy = module;
    std::memcpy(copy.data() + offset, bytes.data(), bytes.size());
    return copy;
  };
  // Where the version block sits in the file, to damage it.
  const uint8_t magic[] = {'Q', 'V', 'E', 'R'};
  // The block is found by its four-byte marker, so the damage lands on it wherever it sits.
  const auto found = std::search(module.begin(), module.end(), std::begin(magic), std::end(magic));
  ASSERT_NE(found, module.end());
  const size_t blockAt = static_cast<size_t>(found - module.begin());
  struct Case {
    std::string path;
    DWORD error;
  };
  // The cases are a missing file, plain text, a module without a version section, the first 200
  // bytes only, eight bytes overwritten at offset 0x28, a changed marker, and four bytes after the
  // marker overwritten. Each is refused with its own error code.
  const Case cases[] = {
      {dir.file("missing.so"), ERROR_FILE_NOT_FOUND},
      {withBytes("text.so", {'h', 'e', 'l', 'l', 'o'}), ERROR_BAD_FORMAT},
      {quorlin::testing::testPluginDir() + "/ordinal_module.so", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {withBytes("cut.so", std::vector<uint8_t>(module.begin(), module.begin() + 200)), ERROR_BAD_FORMAT},
      {withBytes("far-sections.so", patched(0x28, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})),
       ERROR_BAD_FORMAT},
      {withBytes("bad-magic.so", patched(blockAt, {'Q', 'V', 'E', 'X'})), ERROR_BAD_FORMAT},
      {withBytes("long-block.so", patched(blockAt + 4, {0xFF, 0xFF, 0x00, 0x00})), ERROR_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(versionBlock(c.path, error).empty()) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

}  // namespace
