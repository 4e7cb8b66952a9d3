// Runs the tools as separate programs, each test in a fresh working folder
// (see WorkFolderTest: the registry value is put back afterwards) with the
// mdl32cli scanner and the demo engine registered as the install folder.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/scanner_protocol.h"
#include "tests/support/test_files.h"
#include "tests/support/work_folder_test.h"

namespace tirvex::tools_test {

using namespace test_support;

struct Outcome {
  DWORD exitCode = 0;
  std::string output;  // standard output and standard error together
};

inline std::string BinFolder() { return ExeFolder(); }  // holds hxphost.exe and Tirvex95.HXP
// The mdl32cli scanner as it ships (bin/scanner): no mdl32cli.ini, so no engine.
std::string ShippedScannerFolder();
// The same scanner with its signature list and mdl32cli.ini saying
// kDemoEngineSettings (bin/demoscanner, made by tests/support).
std::string DemoScannerFolder();
inline constexpr char kDemoEngineSettings[] = "[engine]\r\nkind = builtin\r\n";

// Starts `application` with `commandLine` as its whole command line in
// `folder`. Its standard input is a pipe that stays open and empty until the
// program has ended, so a program waiting for input would time out.
Outcome RunProgram(const std::string& application, const std::string& commandLine, const std::string& folder);
// The same with a Unicode command line, and `variables` ("NAME=value") set in
// the program's environment on top of ours.
Outcome RunProgram(const std::wstring& application, const std::wstring& commandLine, const std::string& folder,
                   const std::vector<std::wstring>& variables = {});

std::vector<std::string> Lines(const std::string& text);  // CR LF or LF ended
std::wstring Widen(const std::string& ansi);               // by the ANSI code page

// The install value's key path and value name, for the wide registry calls.
inline std::wstring WideInstallKeyPath() { return Widen(kInstallKeyPath); }
inline std::wstring WideInstallValueName() { return Widen(kInstallValueName); }

// Names a table's case in the test list by its `name` (letters, digits and
// '_' only, as gtest requires); each case's PrintTo gives it in messages.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

class ToolTest : public WorkFolderTest {
 protected:
  ToolTest() : WorkFolderTest("tirvex-tools-") {}
  void SetUp() override;

  // hxphost.exe with `arguments` (already quoted as needed), run in work_.
  Outcome Host(const std::string& arguments) const;
  Outcome Host(const std::wstring& arguments, const std::vector<std::wstring>& variables = {}) const;
  std::string Path(const std::string& name) const { return work_ + "\\" + name; }
  // `text` with "%WORK%" standing for the work folder, as tables write it.
  std::string InWork(std::string text) const;
};

}  // namespace tirvex::tools_test
