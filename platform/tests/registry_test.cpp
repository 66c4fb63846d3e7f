/*
 * Tests the registry emulation, which keeps keys in a REGEDIT4 text hive named by
 * QUORLIN_REGISTRY. RegistryTest gives each test its own hive file in a temp folder and restores
 * the variable afterwards. probe runs registry_probe as a second process against the same file.
 * The tests cover value round trips, skipped saves for unchanged values, size reporting, key
 * enumeration and deletion, and changes seen across processes. They also cover refusal to write
 * damaged or read-only hives, the hive lock, and Hive::parse's damage reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "quorlin/platform/registry.h"
#include "quorlin/testing/temp_dir.h"
#include "registry/hive.h"

namespace {

using quorlin::testing::TempDir;

// Points the runtime at a fresh hive file for one test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv may return null, which std::string cannot be built from, hence the check; an unset
    // variable is restored as an empty one.
    saved_ = std::getenv("QUORLIN_REGISTRY") ? std::getenv("QUORLIN_REGISTRY") : "";
    hive_ = dir_.file("hive.reg");
    ::setenv("QUORLIN_REGISTRY", hive_.c_str(), 1);
  }
  void TearDown() override { ::setenv("QUORLIN_REGISTRY", saved_.c_str(), 1); }

  HKEY create(const char* path) {
    HKEY key = 0;
    // ASSERT cannot be used in a function that returns a value, so a failed create is only
    // recorded.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  std::string probe(const std::string& args) {
    const std::string out = dir_.file("probe.out");
    // The probe's stdout goes to a file in the temp folder; a nonzero exit gives "<failed>", which
    // no expected value matches.
    const std::string command = std::string(QUORLIN_BINARY_DIR) + "/tests/registry_probe " +
                                args + " > " + out;
    if (quorlin::testing::runCommand(command) != 0) return "<failed>";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir dir_;
  std::string hive_;
  std::string saved_;
};

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  HKEY key = create("Software\\Corvalen\\Quorlin");
  const uint32_t number = 0x01020304;
  const uint8_t binary[] = {0, 1, 0xFF};
  // Two NUL-separated strings plus the literal's own NUL end the list in a double NUL; sizeof
  // counts all 6 bytes.
  const char multi[] = "a\0bc\0";
  // Backslashes, quotes and the newline below check that text holding the hive's special
  // characters reads back unchanged.
  const char path[] = "C:\\Quorlin \"x\"";
  const char lines[] = "two\nlines";
  struct Case {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  };
  const Case cases[] = {
      {"FilterPath", REG_SZ, path, sizeof path},
      {"", REG_SZ, "default", 8},
      {"Count", REG_DWORD, &number, 4},
      {"Blob", REG_BINARY, binary, 3},
      {"Multi", REG_MULTI_SZ, multi, sizeof multi},
      {"Expand", REG_EXPAND_SZ, "%HOME%", 7},
      {"Lines", REG_SZ, lines, sizeof lines},
  };
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size),
              ERROR_SUCCESS);
  RegCloseKey(key);

  // Read back through a fresh parse of the file, as another process would.
  const std::string text = [&] {
    std::ifstream in(hive_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // rfind from position 0 matches only at the start, so this checks that the header comes first.
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corvalen\\Quorlin]"), std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:01020304"), std::string::npos);
  auto hive = quorlin::platform::Hive::parse(text);
  // The key is looked up in a different case, which checks that key paths match regardless of
  // case.
  auto* parsed = hive.key("HKEY_CURRENT_USER\\software\\corvalen\\QUORLIN");
  ASSERT_NE(parsed, nullptr);
  for (const Case& c : cases) {
    auto it = parsed->values.find(c.name);
    ASSERT_NE(it, parsed->values.end()) << c.name;
    EXPECT_EQ(it->second.type, c.type) << c.name;
    const auto* bytes = static_cast<const uint8_t*>(c.data);
    EXPECT_EQ(it->second.data, std::vector<uint8_t>(bytes, bytes + c.size)) << c.name;
  }
}

TEST_F(RegistryTest, SettingTheSameValueAgainLeavesTheHiveFileAlone) {
  HKEY key = create("Software\\Corvalen\\Quorlin");
  const uint32_t first = 7, second = 8;
  ASSERT_EQ(RegSetValueExA(key, "Priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&first), 4), ERROR_SUCCESS);
  const auto fileOf = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(hive_.c_str(), &info), 0);
    return info.st_ino;  // each save writes a new file and renames it into place
  };
  const ino_t written = fileOf();
  ASSERT_EQ(RegSetValueExA(key, "Priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&first), 4), ERROR_SUCCESS);
  // An unchanged inode shows that writing the same DWORD did not save the file again.
  EXPECT_EQ(fileOf(), written);
  ASSERT_EQ(RegSetValueExA(key, "Priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&second), 4), ERROR_SUCCESS);
  // A different value is saved, which puts a new file with a new inode in place.
  EXPECT_NE(fileOf(), written);
  DWORD read = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "Priority", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, second);
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers) {
  HKEY key = create("Software\\Test");
  RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("hello"), 5);  // no NUL
  DWORD type = 0;
  DWORD size = 0;
  // The value is asked for as "name", so value names ignore case; a null data pointer asks only
  // for type and size.
  EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);  // the NUL is added
  char small[3];
  size = sizeof small;
  // A 3-byte buffer is short of the 6 needed, so the call gives ERROR_MORE_DATA and stores the
  // needed size.
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, OpenEnumerateAndDeleteKeys) {
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Settings", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, 0u);
  DWORD disposition = 0;
  HKEY settings = 0;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &settings, &disposition);
  // The open above proved the key did not exist, so it must be reported as newly created.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  for (const char* name : {"CVF32TG4", "CVF32BMP", "cvf32dbf"}) {
    HKEY sub = 0;
    RegCreateKeyExA(settings, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    RegCloseKey(sub);
  }
  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    const LONG status = RegEnumKeyExA(settings, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    names.emplace_back(name, size);
  }
  // Enumeration sorts names regardless of case (BMP, dbf, TG4), while each name keeps the case it
  // was created with.
  EXPECT_EQ(names, (std::vector<std::string>{"CVF32BMP", "cvf32dbf", "CVF32TG4"}));

  // A key that still has subkeys cannot be removed with RegDeleteKeyA.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Settings"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(settings, "CVF32BMP"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(settings, "CVF32BMP"), ERROR_FILE_NOT_FOUND);
  // The subkey is opened before it is deleted, to check that the handle left open is then refused.
  EXPECT_EQ(RegOpenKeyExA(settings, "cvf32tg4", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(settings, "CVF32TG4"), ERROR_SUCCESS);
  // The open handle of a deleted key refuses further use.
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disposition), 4),
            ERROR_KEY_DELETED);
  RegCloseKey(key);
  RegCloseKey(settings);
  EXPECT_EQ(RegCloseKey(settings), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, AnotherProcessSeesChangesBothWays) {
  HKEY key = create("Software\\Corvalen\\Quorlin");
  const char path[] = "/opt/quorlin/filters";
  RegSetValueExA(key, "FilterPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path);
  // The child prints the value with no newline, so its output must equal the stored string
  // exactly.
  EXPECT_EQ(probe("get 'Software\\Corvalen\\Quorlin' FilterPath"), path);

  // A set prints nothing, so an empty result means the child exited with 0.
  EXPECT_EQ(probe("set 'Software\\Corvalen\\Quorlin' Other 'from the child'"), "");
  char text[64] = {};
  DWORD size = sizeof text;
  // The child's value must be readable through the handle opened before the child ran.
  ASSERT_EQ(RegQueryValueExA(key, "Other", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "from the child");
  RegCloseKey(key);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> folderEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

void writeText(const std::string& path, const std::string& text) {
  // The temporary stream is flushed and closed at the end of the statement.
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(RegistryTest, SetsKeyValuesReadsTextAndDeletesTrees) {
  const char apartment[] = "Apartment";
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", "ThreadingModel",
                            REG_SZ, apartment, sizeof apartment),
            ERROR_SUCCESS);
  // A null value name sets the key's default value, here an empty string of one NUL byte.
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Control", nullptr, REG_SZ, "", 1),
            ERROR_SUCCESS);
  const DWORD number = 7;
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "CLSID\\{Y}", "n", REG_DWORD, &number, 4), ERROR_SUCCESS);
  using quorlin::platform::registryText;
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "clsid\\{x}\\InprocServer32", "threadingmodel"), "Apartment");
  // A default value holding only a NUL reads as an empty string, not as nullopt.
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "CLSID\\{X}\\Control"), "");
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "CLSID\\{Y}", "n"), std::nullopt) << "not a string";
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "CLSID\\{Z}"), std::nullopt);

  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_FILE_NOT_FOUND);
  // A null subkey names the root key itself, which is refused.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, nullptr), ERROR_ACCESS_DENIED);
  const std::string text = fileText(hive_);
  // Every key under {X} must be gone from the saved text, while the sibling {Y} stays.
  EXPECT_EQ(text.find("{X}"), std::string::npos) << text;
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\CLSID\\{Y}]"), std::string::npos) << text;

  // A name that would break the hive's lines is refused.
  EXPECT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, "A\nB", nullptr, REG_SZ, "", 1), ERROR_INVALID_PARAMETER);
  HKEY key = create("Software\\Test");
  EXPECT_EQ(RegSetValueExA(key, "two\nlines", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// A hive that does not read back whole, or that is read-only, is read as
// far as it goes and never written: the file keeps every byte.
TEST_F(RegistryTest, RefusesToWriteADamagedOrReadOnlyHive) {
  const std::string damaged =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"Name\"=\"value\"\n"
      "\"Cut\"=\"no closing quote\n";
  writeText(hive_, damaged);
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
  char text[32] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "value");
  // Every write to the damaged hive fails with ERROR_BADDB; the unchanged file is checked below.
  EXPECT_EQ(RegSetValueExA(key, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_BADDB);
  EXPECT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Other", nullptr, REG_SZ, "x", 2), ERROR_BADDB);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kept"), ERROR_BADDB);
  RegCloseKey(key);
  EXPECT_EQ(fileText(hive_), damaged);
  auto check = quorlin::platform::checkRegistryHive(false);
  EXPECT_EQ(check.status, static_cast<LONG>(ERROR_BADDB));
  EXPECT_EQ(check.path, hive_);
  // The check gives a status, the hive path and a reason that names the first line that cannot be
  // read.
  EXPECT_NE(check.reason.find("line 5: cannot be read"), std::string::npos) << check.reason;

  const std::string sound = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"Name\"=\"value\"\n";
  writeText(hive_, sound);
  ::chmod(hive_.c_str(), 0444);
  EXPECT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Kept", "New", REG_SZ, "x", 2),
            ERROR_ACCESS_DENIED);
  // With true the check also reports a read-only file, which false lets pass.
  check = quorlin::platform::checkRegistryHive(true);
  EXPECT_EQ(check.status, static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_NE(check.reason.find("read-only"), std::string::npos) << check.reason;
  EXPECT_EQ(quorlin::platform::checkRegistryHive(false).status, static_cast<LONG>(ERROR_SUCCESS));
  ::chmod(hive_.c_str(), 0644);
  // Entries are listed before the folder is made read-only, so the comparison below can show
  // nothing was added.
  const auto entriesBefore = folderEntries(dir_.path());
  ::chmod(dir_.path().c_str(), 0555);
  // The file is writable but its folder is not, and the save still fails because its new file
  // cannot be made beside the hive.
  EXPECT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Kept", "New", REG_SZ, "x", 2),
            ERROR_ACCESS_DENIED);
  ::chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(fileText(hive_), sound);
  EXPECT_EQ(folderEntries(dir_.path()), entriesBefore) << "nothing was made in the read-only folder";
  // The refused change left nothing behind in memory either.
  EXPECT_EQ(quorlin::platform::registryText(HKEY_CURRENT_USER, "Software\\Kept", "New"), std::nullopt);
  // Once the folder is writable again, the same change succeeds.
  EXPECT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Kept", "New", REG_SZ, "x", 2), ERROR_SUCCESS);
}

// While a HiveLock is held, another process's change waits for it.
TEST_F(RegistryTest, AnotherProcessWaitsForTheHiveLock) {
  std::thread child;
  {
    quorlin::platform::HiveLock lock;
    const char mine[] = "mine";
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Locked", "First", REG_SZ, mine, sizeof mine),
              ERROR_SUCCESS);
    // The child runs in a thread because probe blocks until the child process exits.
    child = std::thread([this] { probe("set 'Software\\Locked' Second 'theirs'"); });
    // 300 ms gives the child time to reach the lock; its value must not be in the file yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fileText(hive_).find("Second"), std::string::npos) << "the child waits for the lock";
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Locked", "Third", REG_SZ, mine, sizeof mine),
              ERROR_SUCCESS) << "the holder's own calls go on";
  }
  // Leaving the scope released the lock, so the child can finish and join returns.
  child.join();
  const std::string text = fileText(hive_);
  // All three values must be present, so the child's save kept the holder's values.
  for (const char* name : {"First", "Second", "Third"}) EXPECT_NE(text.find(name), std::string::npos) << name;
}

TEST(RegistryHive, ParsesHandWrittenFilesAndSkipsWhatItCannotRead) {
  // Uses the newer header, CRLF endings, a default value, a hex value continued on the next line,
  // and two lines that cannot be read.
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\QUORLIN.QuorlinCtrl.1]\r\n"
      "@=\"Quorlin Control\"\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n  03\r\n"
      "\"Broken\"=dword:xyz\r\n"
      "garbage line\r\n";
  auto hive = quorlin::platform::Hive::parse(text);
  auto* key = hive.key("HKEY_CLASSES_ROOT\\QUORLIN.QuorlinCtrl.1");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->values.size(), 2u);
  // "Quorlin Control" is 15 characters plus the stored NUL, 16 bytes.
  EXPECT_EQ(key->values[""].data.size(), 16u);
  EXPECT_EQ(key->values["Bytes"].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(hive.damage().rfind("line 7: cannot be read: ", 0), 0u) << hive.damage();
}

TEST(RegistryHive, TellsWhereTextDoesNotReadBack) {
  struct Case {
    const char* text;
    const char* damage;  // empty: reads back whole
  };
  // An empty text counts as whole, and a hex value whose continuation reaches the end of the file
  // is reported as the file ending on that line.
  const Case cases[] = {
      {"", ""},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\"\n\"n\"=dword:00000001\n", ""},
      {"#!/bin/sh\necho hello\n", "line 1: no REGEDIT4 header"},
      {"REGEDIT4\n@=\"orphan\"\n", "line 2: a value outside any key"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"Threading", "line 3: cannot be read"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\"tail\n", "line 3: cannot be read"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"b\"=hex:01,\\\n", "line 3: the file ends"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A\n", "line 2: cannot be read"},
  };
  // rfind at 0 checks that the report starts with the expected text, which may go on with details.
  for (const Case& c : cases) {
    const auto hive = quorlin::platform::Hive::parse(c.text);
    if (*c.damage == 0) EXPECT_EQ(hive.damage(), "") << c.text;
    else EXPECT_EQ(hive.damage().rfind(c.damage, 0), 0u) << c.text << " gave " << hive.damage();
  }
}

}  // namespace
