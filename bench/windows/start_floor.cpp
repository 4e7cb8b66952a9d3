// The floor of a walk that starts a process per check: a program started
// COUNT times, at most N at once (a new one as soon as one ends), as
// bench/bench-walk sets against hxphost -j N. Prints "ms=ELAPSED".
//
//   start_floor.exe PROGRAM COUNT N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/win32/unique_any.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: start_floor PROGRAM COUNT N\n");
    return 2;
  }
  const std::wstring program = argv[1];
  const long count = std::wcstol(argv[2], nullptr, 10);
  const long n = std::wcstol(argv[3], nullptr, 10);
  if (count < 1 || n < 1 || n > MAXIMUM_WAIT_OBJECTS) return 2;
  std::vector<tirvex::win32::UniqueHandle> running;
  long started = 0;
  const ULONGLONG start = GetTickCount64();
  while (started < count || !running.empty()) {
    while (started < count && static_cast<long>(running.size()) < n) {
      std::wstring line = L"\"" + program + L"\"";
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info = {};
      // As a worker starts the scanner: no window, nothing inherited.
      if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info)) {
        std::fprintf(stderr, "start_floor: cannot start the program: error %lu\n", GetLastError());
        return 1;
      }
      CloseHandle(info.hThread);
      running.emplace_back(info.hProcess);
      ++started;
    }
    std::vector<HANDLE> handles;
    for (const auto& process : running) handles.push_back(process.get());
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 60 * 1000);
    if (woke >= WAIT_OBJECT_0 + handles.size()) {
      std::fprintf(stderr, "start_floor: the wait failed\n");
      return 1;
    }
    running.erase(running.begin() + (woke - WAIT_OBJECT_0));
  }
  std::printf("ms=%llu\n", GetTickCount64() - start);
  return 0;
}
