// A QApplication for a GoogleTest program, made before the first test and
// deleted after the last; Qt's offscreen platform unless the caller chose one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace quorlin::qt::testing {

class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "quorlin";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

inline ::testing::Environment* const QT_APPLICATION =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace quorlin::qt::testing
