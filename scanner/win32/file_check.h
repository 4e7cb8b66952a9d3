// The two services the plug-in really performs.
#pragma once

#include <string_view>

#include "tirvex95.h"

namespace tirvex::win32 {

// One check run of the scanner: RESULT_OK, RESULT_VIRUS or RESULT_FAILED.
HXP_RESULT CheckFile(std::string_view fileName);

// A cure run, then a check run that decides: unless the file now checks
// clean the result is RESULT_NOT_CURED, else the cure run's own result.
// A cure run that cannot even start the scanner gives RESULT_FAILED and no
// check run follows.
HXP_RESULT CureFile(std::string_view fileName);

}  // namespace tirvex::win32
