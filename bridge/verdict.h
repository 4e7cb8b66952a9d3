// What a scanner run can say about a file.
#pragma once

namespace tirvex {

enum class Verdict {
  kClean,
  kVirus,
  kNone,  // no verdict: no report, a failure line, or nothing decisive
};

}  // namespace tirvex
