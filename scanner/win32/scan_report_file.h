// Reading "tirvex.log" from the current directory.
#pragma once

#include "tirvex95.h"

namespace tirvex::win32 {

// The verdict of the report in the current directory. Every failure (no
// report, one held open for writing, a folder of that name, a read error,
// memory running out) is RESULT_FAILED. The report is never changed.
HXP_RESULT ReadScanReport() noexcept;

}  // namespace tirvex::win32
