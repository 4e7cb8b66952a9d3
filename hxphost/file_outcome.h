// What checking one file comes to, wherever it was checked: its finished
// line and its share of the summary and of the exit status.
#pragma once

#include <string>

namespace hxphost {

enum class Counted : unsigned char { kClean, kInfected, kCured, kNoVerdict };

struct FileOutcome {
  std::wstring line;  // without its line end; escaped when it is printed
  Counted counted = Counted::kNoVerdict;
  int status = 2;  // as hxphost's exit status: 0, 1 or 2
};

}  // namespace hxphost
