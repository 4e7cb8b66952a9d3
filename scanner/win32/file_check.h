// The two services the plug-in really performs.
#pragma once

#include <string_view>

#include "tirvex95.h"

namespace tirvex::win32 {

// One check run of the scanner: RESULT_OK, RESULT_VIRUS or RESULT_FAILED.
HXP_RESULT CheckFile(std::string_view fileName);

// A cure run, then a check run that decides: unless the file now checks
// clean the result is RESULT_NOT_CURED, else the cure run's own result.
HXP_RESULT CureFile(std::string_view fileName);

// Both throw ScannerError when a run cannot get as far as starting the
// scanner; after such an error in the cure run no check run is made.

}  // namespace tirvex::win32
