// Reading the scan report the scanner left.
#pragma once

#include <windows.h>

#include "bridge/scan_report.h"

namespace tirvex::win32 {

// The verdict of the report at `path`. Every failure (no report, one held
// open for writing, a folder of that name, a read error, memory running out)
// is no verdict. The report is never changed.
Verdict ReadScanReport(const wchar_t* path) noexcept;

// The same from a report already open for reading, from where it stands,
// with the line that decided in `deciding` when it is given.
Verdict ReadOpenScanReport(HANDLE report, DecidingLine* deciding = nullptr) noexcept;

}  // namespace tirvex::win32
