// Pieces the Windows benchmarks share: a clock, a median, the install
// folder value, and the scanner started bare, as the plug-in starts it but
// without the plug-in.
#pragma once

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "option_line.h"
#include "tirvex95.h"

namespace bench {

using FileFunction = HXP_RESULT HXP_API(const char*, HXP_VALUE);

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

inline void SetInstallFolder(const std::string& folder) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvex\\Mirdel95", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
}

// The bare start the plug-in is measured against.
class BareRun {
 public:
  BareRun(const std::string& folder, const std::string& fileName)
      : application_(folder + "\\mdl32cli.exe "),
        commandLine_(tirvex::BuildOptionLine(tirvex::kCheckOptions, fileName).view()) {
    std::string lines;
    for (int i = 0; i < 10; ++i) lines += "\r\n";
    std::ofstream("bare-input.txt", std::ios::binary) << lines;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    input_ = CreateFileA("bare-input.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                         OPEN_EXISTING, 0, nullptr);
  }
  ~BareRun() { CloseHandle(input_); }

  double Time() {
    SetFilePointer(input_, 0, nullptr, FILE_BEGIN);
    std::vector<char> commandLine(commandLine_.begin(), commandLine_.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input_;
    PROCESS_INFORMATION started = {};
    const double begin = Seconds();
    if (CreateProcessA(application_.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started)) {
      WaitForSingleObject(started.hProcess, INFINITE);
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
    }
    return Seconds() - begin;
  }

 private:
  std::string application_;
  std::string commandLine_;
  HANDLE input_ = nullptr;
};

}  // namespace bench
