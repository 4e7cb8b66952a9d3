// The fixture of the tests that run the plug-in against the scriptable test
// scanner: a fresh working directory per test (see WorkFolderTest), the test
// scanner registered as the install folder, and readers for what the test
// scanner recorded.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/tirvex95.h"
#include "tests/support/plugin_under_test.h"
#include "tests/support/test_files.h"
#include "tests/support/work_folder_test.h"

namespace tirvex::testing {

using namespace test_support;

struct Start {
  std::string commandLine;
  std::string input;
  bool outputNull = false;
  bool errorNull = false;
  bool overlapped = false;
  DWORD processId = 0;
};

std::string TestScannerFolder();  // holds the test scanner under the scanner's file name

// Answer files the plug-in left in the temporary folder.
std::vector<std::string> StrayAnswerFiles();

class ScriptedScannerTest : public WorkFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One line per start of the test scanner: what it does (see its source).
  void Script(const std::vector<std::string>& lines);
  std::vector<Start> Starts() const;

 private:
  std::vector<std::string> strayBefore_;
};

// The same, with the built plug-in loaded afresh for each test.
class ScriptedPluginTest : public ScriptedScannerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin_.loaded()) << "Tirvex95.HXP: error " << plugin_.loadError();
    ScriptedScannerTest::SetUp();
  }

  test_support::PluginUnderTest plugin_;
  const HXP_CheckFile_Fn check_ = plugin_.check;
  const HXP_CureFile_Fn cure_ = plugin_.cure;
};

}  // namespace tirvex::testing
