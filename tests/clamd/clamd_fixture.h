// Each test gets a fresh working folder holding a copy of the mdl32cli
// scanner (bin/scanner stays untouched for the other tests), registered as
// the install folder, with the mdl32cli.ini that the test writes beside it.
// The private clamd of the test run (the clamd fixture) listens on the port
// named in the file that TIRVEX_CLAMD_PORT_FILE gives.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "include/tirvex95.h"
#include "tests/tools/tool_fixture.h"

namespace tirvex::clamd_test {

using namespace tools_test;

// "127.0.0.1:PORT" of the private clamd.
std::string ClamdServer();
std::string Server(int port);  // 127.0.0.1:port

// The folder of a private clamd of this run: "clamd" (the first), "clamd-farm-b", ...
std::string ClamdFolder(const std::string& name);
// "127.0.0.1:PORT" of that clamd, or "" when it does not run.
std::string FarmServer(const std::string& name);

// The [engine] section for clamd with these servers, then `more` lines.
std::string ClamdIni(const std::string& servers, const std::string& more = "", int scanTimeout = 20);

// Bytes that no signature matches and that differ per call (clamd keeps
// clean answers by hash).
std::string NoiseBytes(size_t size);

class ClamdTest : public ToolTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteIni(const std::string& text) const { WriteFileBytes(scanner_ + "\\mdl32cli.ini", text); }
  void RemoveIni() const { DeleteFileA((scanner_ + "\\mdl32cli.ini").c_str()); }

  // Copies a sample of clamav-testfiles into the working folder; its path there.
  std::string Sample(const std::string& name) const;
  // clean.txt, empty.txt and eicar.com are made here, any other name is a sample.
  std::string MakeFile(const std::string& name) const;

  // Through the plug-in's exported functions, with the working folder as the current directory.
  HXP_RESULT Check(const std::string& path) const;
  HXP_RESULT Cure(const std::string& path) const;
  std::string Report() const { return ReadFileBytes(Path("tirvex.log")); }

  // The scanner copy as a program, run in the working folder.
  Outcome Scanner(const std::string& commandLine) const;

  std::string scanner_;  // the scanner copy's folder

 private:
  std::string previous_;
};

}  // namespace tirvex::clamd_test
