// Reading the scan report the scanner left.
#pragma once

#include "bridge/verdict.h"

namespace tirvex::win32 {

// The verdict of the report at `path`. Every failure (no report, one held
// open for writing, a folder of that name, a read error, memory running out)
// is no verdict. The report is never changed.
Verdict ReadScanReport(const wchar_t* path) noexcept;

}  // namespace tirvex::win32
