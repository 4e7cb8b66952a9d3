// What doctor tells an administrator to do about each kind of the scanner's
// problems (common/problem_kinds.h), found by the kind word alone.
#pragma once

#include <string>
#include <string_view>

namespace hxphost {

struct KindRemedy {
  std::string_view kind;
  std::string_view remedy;
  bool checksStillRun = false;  // checks give verdicts despite it (the demo engine): the trial check is still made
};

// The row of `kind`, or null for a word doctor does not know.
const KindRemedy* RemedyOfKind(std::string_view kind);

// A scanner line ends with " [KIND]": for a known kind that ending is taken
// off `line` and its row returned; any other line stays as it is (null).
const KindRemedy* TakeKind(std::string& line);

}  // namespace hxphost
