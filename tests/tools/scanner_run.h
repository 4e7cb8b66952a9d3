// Running the mdl32cli scanner with the plug-in's own option lines and
// reading its report back with the plug-in's own reader.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/option_line.h"
#include "bridge/scan_report.h"
#include "tests/tools/tool_fixture.h"

namespace tirvex::tools_test {

inline tirvex::Verdict ReportVerdict(const std::string& report) {
  size_t at = 0;
  auto read = [&](char* into, size_t capacity) {
    const size_t n = std::min(capacity, report.size() - at);
    report.copy(into, n, at);
    at += n;
    return n;
  };
  char buffer[7];  // small chunks: markers get split across reads
  return ReadReport(read, buffer, sizeof buffer);
}

inline bool HasLine(const std::string& report, const std::string& text) {
  for (const std::string& line : Lines(report))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Runs the mdl32cli scanner (by default the one with the demo engine) in the work folder.
class StandInScannerTest : public ToolTest {
 protected:
  struct Run {
    DWORD exitCode;
    std::string report;  // tirvex.log in the working folder
  };

  Run Scan(std::string_view options, const std::string& file, const std::string& scanner = DemoScannerFolder()) {
    const Text line = BuildOptionLine(options, file);
    EXPECT_TRUE(line.ok());
    return Raw(std::string(line.view()), scanner);
  }
  Run Raw(const std::string& commandLine, const std::string& scanner = DemoScannerFolder()) {
    DeleteFileA(Path(kReportName).c_str());
    const Outcome outcome = RunProgram(scanner + "\\mdl32cli.exe", commandLine, work_);
    return {outcome.exitCode, ReadFileBytes(Path(kReportName))};
  }
  // A copy of the scanner program in a folder of its own, with these files
  // beside it (no mdl32cli.ini unless one of them).
  std::string ScannerCopy(const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string folder = Path("scanner" + std::to_string(++copies_));
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(CopyFileA((ShippedScannerFolder() + "\\mdl32cli.exe").c_str(), (folder + "\\mdl32cli.exe").c_str(), TRUE));
    for (const auto& [name, content] : files) WriteFileBytes(folder + "\\" + name, content);
    return folder;
  }

 private:
  int copies_ = 0;
};

}  // namespace tirvex::tools_test
