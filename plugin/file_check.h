// The two services the plug-in really performs, as the host sees them.
#pragma once

#include <string_view>

#include "include/tirvex95.h"
#include "bridge/win32/run_scanner.h"

namespace tirvex {

// One check run of the scanner: RESULT_OK, RESULT_VIRUS or RESULT_FAILED.
HXP_RESULT CheckFile(std::string_view fileName);

// A cure run, then a check run that decides: unless the file now checks
// clean the result is RESULT_NOT_CURED (also when neither run got a
// verdict: a host then treats the file as infected, which fails safe), else
// the cure run's own result. See EndsTheCure for the one exception.
//
// A cure run that found a virus must also have changed the file: its
// identity, size and last-write time are taken before and after the cure
// run (attributes only, never its data). Unchanged, or not seen before, it
// is RESULT_NOT_CURED whatever the re-check says, since a re-check can be
// wrong where the cure run was right (a second engine that lacks the
// signature). A scanner that cures without changing any of the three is
// taken as not having cured: the safe side.
HXP_RESULT CureFile(std::string_view fileName);

// A cure run that ended before the scanner could even be asked, because the
// answer file or the install folder's value could not be had or memory ran
// out, ends the cure with RESULT_FAILED: no re-check follows. Any other end,
// a scanner that was started or a folder that holds no scanner, is judged by
// the re-check.
bool EndsTheCure(win32::RunEnd end);

}  // namespace tirvex
