// Starting the scanner program and waiting for it.
#pragma once

#include <windows.h>

namespace tirvex::win32 {

struct ScannerStart {
  const wchar_t* application;  // the program's full path
  wchar_t* commandLine;        // the option line; the system may write into it
  const wchar_t* folder;       // the folder it runs in
  HANDLE input;                // its standard input; an inheritable handle
};

enum class ProcessEnd { kExited, kStartFailed, kTimedOut };

// Starts the scanner hidden, with `input` as its standard input and null
// output and error, and waits at most `timeoutMs` for it to exit. It
// inherits no other handle of the host, and one still running at the limit
// is ended together with every program it started. Where the system offers
// neither (no handle list, no job), the scanner is started and ended as a
// single process with the host's inheritable handles, as before both existed.
ProcessEnd RunScannerProcess(const ScannerStart& start, DWORD timeoutMs);

}  // namespace tirvex::win32
