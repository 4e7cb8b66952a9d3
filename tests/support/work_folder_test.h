// The base fixture of the Windows and tool tests: each test runs in a fresh
// folder of its own, made the current directory and removed afterwards, and
// finds the install-folder registry value as it was before the test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/install_value.h"
#include "tests/support/work_folder.h"

namespace tirvex::test_support {

class WorkFolderTest : public ::testing::Test {
 protected:
  explicit WorkFolderTest(const char* prefix = "tirvex-test-") : prefix_(prefix) {}
  void SetUp() override;
  void TearDown() override;

  std::string work_;  // the current directory during the test

 private:
  const char* prefix_;
  std::optional<SavedInstallValue> savedValue_;
  std::optional<FreshFolder> folder_;
};

}  // namespace tirvex::test_support
