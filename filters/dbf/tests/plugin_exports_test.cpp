/*
 * Loads the built plug-in module and fetches its three entry points by ordinals 1–3, then calls
 * them through raw function pointers. One test checks what the init call writes into a
 * FilterDescriptor and what it leaves alone. The other checks the return codes of the info and
 * page calls, including their handling of a null request and of a page index above 16 bits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dbf_test_support.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::dbf::test;

class DbfPlugin : public ::testing::Test {
 protected:
  // A missing module or export ends the test here, before any pointer is used.
  void SetUp() override {
    module_ = UniqueModule(LoadLibraryA((quorlin::testing::moduleDir() + "/CVF32DBF.so").c_str()));
    ASSERT_TRUE(module_);
    init_ = reinterpret_cast<InitDocFilterProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(1)));
    info_ = reinterpret_cast<GetDocInfoProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(2)));
    page_ = reinterpret_cast<GetDocPageProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(3)));
    ASSERT_TRUE(init_ && info_ && page_);
  }
  UniqueModule module_;
  InitDocFilterProc init_ = nullptr;
  GetDocInfoProc info_ = nullptr;
  GetDocPageProc page_ = nullptr;
};

TEST_F(DbfPlugin, ExportsByOrdinalAndNameAndDescribesItself) {
  // Ordinal 3 and the name GetDocPage must resolve to the same function.
  EXPECT_EQ(reinterpret_cast<void*>(page_), reinterpret_cast<void*>(GetProcAddress(module_.get(), "GetDocPage")));
  FilterDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof descriptor);
  // The name is pre-filled with 'x', so byte 14 shows that init writes only the 13 characters and
  // their NUL.
  std::memset(descriptor.name, 'x', sizeof descriptor.name);
  descriptor.writerCode = 77;
  init_(&descriptor);
  EXPECT_STREQ(descriptor.designer, "Marrowby");
  EXPECT_STREQ(descriptor.name, "dBase III DBF");
  EXPECT_EQ(descriptor.name[14], 'x');
  EXPECT_EQ(descriptor.version, 0x0220);
  EXPECT_STREQ(descriptor.extension, "DBF");
  EXPECT_STREQ(descriptor.fileTypeText, "(*.DBF) dBase III DBF");
  EXPECT_EQ(descriptor.kind, KIND_DOCUMENT);
  EXPECT_EQ(descriptor.hasSetup, 0);
  EXPECT_EQ(descriptor.writerCode, 77);
}

TEST_F(DbfPlugin, DocumentCallsFollowTheContract) {
  // A null request gives 1 from the info call and 0 from the page call.
  EXPECT_EQ(info_(nullptr), 1);
  EXPECT_EQ(page_(nullptr, 0), 0);

  quorlin::testing::TempDir dir;
  quorlin::testing::writeFileBytes(dir.file("t.dbf"),
                                   tableBytes(makeTable({{"V", 'C', 5}}, repeatedRecords(10, 1, "v"))));
  Document document(dir.file("t.dbf"));
  ASSERT_EQ(info_(&document.request()), 1);
  ASSERT_EQ(page_(&document.request(), 0), 1);
  ASSERT_EQ(document.request().pageCount, 3);
  // The index is the argument's low 16 bits.
  EXPECT_EQ(page_(&document.request(), 0x10002), 1);
  EXPECT_NE(document.entry(2).image, 0u);
  EXPECT_EQ(page_(&document.request(), 3), 0);
}

}  // namespace
