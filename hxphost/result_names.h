// Result codes by name, and what each means to a person.
#pragma once

#include <string>

#include "include/tirvex95.h"

namespace hxphost {

// "RESULT_OK (0)"; an unknown code is "unknown result (N)".
std::string ResultText(HXP_RESULT result);

// What the result of HXP_CheckFile or HXP_CureFile says about the file.
std::string CheckMeaning(HXP_RESULT result);
std::string CureMeaning(HXP_RESULT result);

// The file's share of hxphost's exit status: 0 clean or cured, 1 a virus
// found (check) or not cured (cure), 2 no verdict.
int CheckStatus(HXP_RESULT result);
int CureStatus(HXP_RESULT result);

}  // namespace hxphost
