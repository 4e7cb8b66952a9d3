// Pieces the Windows benchmarks share: a clock, a median, the figures file,
// the install folder value, and the scanner started bare, as the plug-in starts it but
// without the plug-in.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/option_line.h"
#include "bridge/scanner_protocol.h"
#include "common/win32/unique_any.h"
#include "tests/support/install_value.h"

namespace bench {

inline double Seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The figures a run measured, as "key=value" lines appended to the file
// bench/run-benchmarks names (opened at once, before the benchmark moves
// into a folder of its own; binary, so that lines end in LF alone); without
// a name, nothing is written.
class Figures {
 public:
  explicit Figures(const char* path) : file_(path != nullptr ? std::fopen(path, "ab") : nullptr) {}
  ~Figures() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Figures(const Figures&) = delete;
  Figures& operator=(const Figures&) = delete;

  void Put(const std::string& key, double value, int decimals) {
    if (file_ != nullptr) std::fprintf(file_, "%s=%.*f\n", key.c_str(), decimals, value);
  }

 private:
  std::FILE* file_;
};

inline void SetInstallFolder(const std::string& folder) {
  tirvex::test_support::WriteInstallValue(REG_SZ, folder + '\0');
}

// The bare start the plug-in is measured against.
class BareRun {
 public:
  BareRun(const std::string& folder, const std::string& fileName)
      : application_(folder + std::string(tirvex::kScannerFileName)),
        commandLine_(tirvex::BuildOptionLine(tirvex::kCheckOptions, fileName).view()) {
    std::string lines;
    for (int i = 0; i < 10; ++i) lines += "\r\n";
    std::ofstream("bare-input.txt", std::ios::binary) << lines;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    input_.reset(CreateFileA("bare-input.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
  }

  double Time() {
    SetFilePointer(input_.get(), 0, nullptr, FILE_BEGIN);
    std::vector<char> commandLine(commandLine_.begin(), commandLine_.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input_.get();
    tirvex::win32::UniqueProcessInformation started;
    const double begin = Seconds();
    if (CreateProcessA(application_.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, started.put()))
      WaitForSingleObject(started.process(), INFINITE);
    return Seconds() - begin;  // closing the handles is not the start's cost
  }

 private:
  std::string application_;
  std::string commandLine_;
  tirvex::win32::UniqueHandle input_;
};

}  // namespace bench
