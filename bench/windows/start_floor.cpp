// The floor of a walk that starts a process per check: a program started
// COUNT times in all by N processes at once, each starting it and waiting
// for its end in turn, as hxphost's N workers each run one scanner at a time
// (bench/bench-walk). The N are copies of this program, started as hxphost
// starts its workers. Threads of one process would measure that process's
// own CreateProcess, which under Wine forks it: its starts queue on its one
// address space. And each program is started as the plug-in starts the
// scanner, without CREATE_NO_WINDOW: under Wine that flag costs a console
// host process for every start. Prints "ms=ELAPSED".
//
//   start_floor.exe PROGRAM COUNT N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/win32/unique_any.h"

namespace {

// As the plug-in starts the scanner: hidden, null standard handles,
// nothing inherited, suspended until it is let go; in the caller's console,
// if any. A copy of this program, as hxphost starts a worker, without one.
bool Start(const std::wstring& program, std::wstring line, tirvex::win32::UniqueProcessInformation& started,
           DWORD flags = 0) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | flags, nullptr,
                        nullptr, &startup, started.put()) &&
         ResumeThread(started.thread()) != static_cast<DWORD>(-1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: start_floor PROGRAM COUNT N\n");
    return 2;
  }
  const std::wstring program = argv[1];
  const long count = std::wcstol(argv[2], nullptr, 10);
  const long n = std::wcstol(argv[3], nullptr, 10);
  if (count < 1 || n < 1 || n > MAXIMUM_WAIT_OBJECTS) return 2;
  const ULONGLONG start = GetTickCount64();
  if (n == 1) {
    for (long i = 0; i < count; ++i) {
      tirvex::win32::UniqueProcessInformation started;
      if (!Start(program, L"\"" + program + L"\"", started) ||
          WaitForSingleObject(started.process(), 60 * 1000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "start_floor: a start failed: error %lu\n", GetLastError());
        return 1;
      }
    }
  } else {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::vector<tirvex::win32::UniqueProcessInformation> copies(static_cast<size_t>(n));
    std::vector<HANDLE> handles;
    for (long i = 0; i < n; ++i) {
      const long share = count / n + (i < count % n ? 1 : 0);
      if (share == 0) continue;
      if (!Start(self, L"start_floor \"" + program + L"\" " + std::to_wstring(share) + L" 1", copies[i],
                 CREATE_NO_WINDOW)) {
        std::fprintf(stderr, "start_floor: cannot start a copy: error %lu\n", GetLastError());
        return 1;
      }
      handles.push_back(copies[i].process());
    }
    if (WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 30 * 60 * 1000) >=
        WAIT_OBJECT_0 + handles.size())
      return 1;
    for (const HANDLE copy : handles) {
      DWORD code = 1;
      if (!GetExitCodeProcess(copy, &code) || code != 0) return 1;
    }
  }
  // The copies' own lines go nowhere: only the whole run's time is printed.
  if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) std::printf("ms=%llu\n", GetTickCount64() - start);
  return 0;
}
