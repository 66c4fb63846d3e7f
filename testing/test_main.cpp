// The main of every test program. Each program gets a registry hive of its own
// (unless the caller chose one), and every test must leave the runtime's
// handle table as it found it: a test that leaks a block, file, module, key or
// GDI object makes the program fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quorlin/platform/kernel.h"

namespace {

class HandleLeakCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { before_ = QuorlinLiveHandles(); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const size_t after = QuorlinLiveHandles();
    if (after != before_) {
      std::fprintf(stderr, "%s.%s left %zd live handle(s) behind\n", info.test_suite_name(),
                   info.name(), static_cast<ptrdiff_t>(after - before_));
      leaked = true;
    }
  }
  bool leaked = false;

 private:
  size_t before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string hive;
  if (!std::getenv("QUORLIN_REGISTRY")) {
    hive = (std::filesystem::temp_directory_path() /
            ("quorlin-test-registry-" + std::to_string(::getpid()) + ".reg"))
               .string();
    ::setenv("QUORLIN_REGISTRY", hive.c_str(), 1);
  }
  auto* check = new HandleLeakCheck;
  ::testing::UnitTest::GetInstance()->listeners().Append(check);
  const int result = RUN_ALL_TESTS();
  if (!hive.empty()) {
    std::remove(hive.c_str());
    std::remove((hive + ".lock").c_str());
  }
  return check->leaked ? 1 : result;
}
