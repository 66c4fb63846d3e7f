// quorlin register and quorlin --version, end to end, on private hives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quorlin/control/type_library.h"
#include "quorlin/platform/activation.h"
#include "quorlin/platform/comcat.h"
#include "quorlin/platform/registry.h"
#include "quorlin/testing/private_hive.h"
#include "quorlin/testing/programs.h"

namespace {

using quorlin::com::guidText;
using quorlin::platform::registryText;
namespace fs = std::filesystem;
namespace control = quorlin::control;

// Each test gets its own private hive and temporary output folder. `run` overwrites `out_` and
// `err_` with the latest command's output, so every check reads only what the last `run` printed.
class Register : public ::testing::Test {
 protected:
  // Runs quorlin with `args` on the private hive; keeps what it printed.
  int run(const std::string& args) {
    // The temporary output folder is passed along with the arguments. The exit status is returned,
    // and the printed text stays in the fixture for the checks that follow.
    auto result = quorlin::testing::runQuorlin(args, output_.path());
    out_ = std::move(result.out);
    err_ = std::move(result.err);
    return result.status;
  }
  // `fs::canonical` resolves links and throws if the module is missing. The expected messages use
  // this resolved path, so quorlin must print the same canonical path for the default module.
  static std::string controlModule() {
    return fs::canonical(quorlin::testing::moduleDir() + "/libquorlin.so").string();
  }

  quorlin::testing::PrivateHive hive_;
  quorlin::testing::TempDir output_;
  std::string out_;
  std::string err_;
};

// With no path, `register` takes the control module beside quorlin. Success prints the HRESULT in
// hex with its name and the hive, then the ProgID and `InprocServer32` resolve. Unregistering
// removes them, so the ProgID lookup yields `CO_E_CLASSSTRING`.
TEST_F(Register, RegistersAndRemovesTheControlModulePrintingTheResult) {
  ASSERT_EQ(run("register"), 0) << err_;
  EXPECT_EQ(out_, "0x00000000 S_OK: registered " + controlModule() + " in " + hive_.path() + "\n");
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID("QUORLIN.QuorlinCtrl.1", &clsid), S_OK);
  EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "CLSID\\" + guidText(control::CLSID_Quorlin) + "\\InprocServer32"),
            controlModule());

  ASSERT_EQ(run("register --unregister " + controlModule()), 0) << err_;
  EXPECT_EQ(out_, "0x00000000 S_OK: removed " + controlModule() + " from " + hive_.path() + "\n");
  EXPECT_EQ(CLSIDFromProgID("QUORLIN.QuorlinCtrl.1", &clsid), CO_E_CLASSSTRING);
  // A second unregister, after the module is already gone, exits 1. `rfind(text, 0) == 0` checks
  // that stderr begins with the `SELFREG_E_TYPELIB` line, not merely that it contains it.
  EXPECT_EQ(run("register --unregister"), 1);
  EXPECT_EQ(err_.rfind("0x80040200 SELFREG_E_TYPELIB: the type library of " + controlModule(), 0), 0u) << err_;

  // A library from the same folder that loads, but that quorlin refuses as not self-registering,
  // still fails with exit 1.
  const std::string engine = quorlin::testing::moduleDir() + "/libtamblor32.so";
  EXPECT_EQ(run("register " + engine), 1);
  EXPECT_NE(err_.find("is not a self-registering server"), std::string::npos) << err_;
  // A path that does not exist fails to load, with exit 1.
  EXPECT_EQ(run("register " + output_.file("missing.so")), 1);
  EXPECT_NE(err_.find("cannot load"), std::string::npos) << err_;
  // Usage errors exit 2, kept apart from the exit 1 that means the operation itself failed.
  for (const char* usage : {"register --bogus", "register a.so b.so", "--version extra"})
    EXPECT_EQ(run(usage), 2) << usage;
}

// A hive that cannot be read back or written gives a clear error and keeps every byte.
TEST_F(Register, AHiveThatCannotTakeTheChangeStaysAsItWas) {
  const std::string sound = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvalen\\Quorlin]\n"
                            "\"FilterPath\"=\"/opt/filters\"\n";
  struct Case {
    const char* name;
    std::string text;
    mode_t fileMode;
    mode_t folderMode;
    const char* reason;
  };
  // Four cases with two commands each make eight runs, and every run must leave the hive's text
  // untouched.
  const Case cases[] = {
      {"damaged", sound + "\"Threading", 0644, 0755, "does not read back whole: line 5: cannot be read"},
      {"not a hive", "#!/bin/sh\nexit 0\n", 0644, 0755, "line 1: no REGEDIT4 header"},
      {"read-only file", sound, 0444, 0755, "is read-only"},
      {"read-only folder", sound, 0644, 0555, "is read-only"},
  };
  for (const Case& c : cases) {
    for (const char* args : {"register", "register --unregister"}) {
      // The hive is rewritten before each run so one run's outcome cannot carry into the next. The
      // modes are applied after the write, since a 0444 file or 0555 folder would block the write
      // itself.
      hive_.write(c.text);
      ::chmod(hive_.path().c_str(), c.fileMode);
      ::chmod(hive_.folder().path().c_str(), c.folderMode);
      EXPECT_EQ(run(args), 1) << c.name;
      ::chmod(hive_.folder().path().c_str(), 0755);
      ::chmod(hive_.path().c_str(), 0644);
      // Permissions were put back just before this, so the next case's write and the temporary
      // folder's removal can still succeed even when a check fails.
      EXPECT_NE(err_.find(hive_.path()), std::string::npos) << c.name << ": " << err_;
      EXPECT_NE(err_.find(c.reason), std::string::npos) << c.name << ": " << err_;
      // The failing command must not have rewritten or truncated the file.
      EXPECT_EQ(hive_.text(), c.text) << c.name << ", byte for byte";
    }
  }
}

// Registrations of two copies of the module, and an unrelated writer, all
// at once: each registration lands whole (one copy's paths throughout, never
// a mix), and so does the other writer's value.
TEST_F(Register, RegistrationsRunningAtOnceEachLandWhole) {
  // Two folders hold identical copies, so a registration's folder shows which copy wrote it.
  quorlin::testing::TempDir a;
  quorlin::testing::TempDir b;
  fs::copy_file(controlModule(), a.file("libquorlin.so"));
  fs::copy_file(controlModule(), b.file("libquorlin.so"));
  const std::string quorlin = std::string(QUORLIN_BINARY_DIR) + "/bin/quorlin";
  const std::string probe = std::string(QUORLIN_BINARY_DIR) + "/tests/registry_probe";
  for (int round = 0; round < 2; ++round) {
    // The subshell starts four registrations, alternating the copies, plus the probe writing this
    // round's number, all in the background. `wait` with no operands waits for every job, so the
    // checks below judge the outcome rather than each job's status.
    std::string command = "( ";
    for (const auto& folder : {a.path(), b.path(), a.path(), b.path()})
      command += quorlin + " register " + folder + "/libquorlin.so > /dev/null & ";
    command += probe + " set 'Software\\Other' Round " + std::to_string(round) + " & wait )";
    ASSERT_EQ(quorlin::testing::runCommand(command), 0);

    // After the concurrent writers, the hive must still pass the platform's hive check.
    EXPECT_EQ(quorlin::platform::checkRegistryHive(true).status, static_cast<LONG>(ERROR_SUCCESS));
    // The unrelated writer's value survives beside the registrations, e.g. "1" in the second
    // round.
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, "Software\\Other", "Round"), std::to_string(round));
    const std::string control = "CLSID\\" + guidText(control::CLSID_Quorlin);
    const auto path = registryText(HKEY_CLASSES_ROOT, control + "\\InprocServer32");
    ASSERT_TRUE(path);
    // Whichever copy won, every other registered path below must name that same file or folder,
    // never a mix of the two.
    const std::string folder = fs::path(*path).parent_path().string();
    EXPECT_TRUE(folder == fs::canonical(a.path()).string() || folder == fs::canonical(b.path()).string());
    const std::string library = "TypeLib\\" + guidText(control::LIBID_QUORLINLib) + "\\1.0";
    // The toolbox bitmap entry is the module path followed by ", 1".
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, control + "\\ToolboxBitmap32"), *path + ", 1");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "CLSID\\" + guidText(control::CLSID_QuorlinPropPage) + "\\InprocServer32"),
              *path);
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, library + "\\0\\win32"), *path);
    // `HELPDIR` holds the module's folder, not the module file.
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, library + "\\HELPDIR"), folder);
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "Component Categories\\" + guidText(CATID_SafeForScripting), "409"),
              "Controls that are safely scriptable");
  }
}

// Each label is padded to 16 columns and followed by one space, matching the `"%-16s %s"` format
// of the version command. For example, "module" gets 10 padding spaces plus the separator.
TEST_F(Register, VersionShowsTheModulesVersionInformation) {
  ASSERT_EQ(run("--version"), 0) << err_;
  for (const std::string& line :
       {"module           " + controlModule(), std::string("file version     1.5.4.0"),
        std::string("product version  1.5.4.0"), std::string("description      Quorlin ActiveX Control Module"),
        std::string("product name     Quorlin ActiveX Control Module"), std::string("internal name    QUORLIN"),
        std::string("file name        QUORLIN.OCX"), std::string("company          Corvalen")})
    EXPECT_NE(out_.find(line + "\n"), std::string::npos) << line << "\n" << out_;
}

}  // namespace
