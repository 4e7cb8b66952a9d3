// A fresh working directory per test, the test scanner registered as the
// install folder, and readers for what the test scanner recorded.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"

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

std::string TestScannerFolder();  // holds the test scanner as mdl32cli.exe

// Answer files the plug-in left in the temporary folder.
std::vector<std::string> StrayAnswerFiles();

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One line per start of the test scanner: what it does (see its source).
  void Script(const std::vector<std::string>& lines);
  std::vector<Start> Starts() const;

  std::string work_;  // the current directory during the test

 private:
  std::string previous_;
  std::vector<std::string> strayBefore_;
};

}  // namespace tirvex::testing
