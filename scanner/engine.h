// What checks a file: the built-in engine (the test file and the signature
// list) or clamd. The report is written from these values alone, so each
// engine's findings reach the report by the same lines and the same rule.
#pragma once

#include <string>
#include <vector>

#include "scanner/target_file.h"

namespace mdl32cli {

// What one engine found in one file, with the names and the reason that go
// into the report. (The plug-in reads back only clean, virus or none.)
struct EngineVerdict {
  enum class Kind {
    kClean,       // looked at all of it and found nothing
    kInfected,    // `names`: what was found
    kIncomplete,  // `names`: why the engine did not look at all of it; no verdict
    kFailed,      // `reason`: no verdict
  };
  Kind kind = Kind::kFailed;
  std::vector<std::string> names;
  std::string reason;
  std::string decidedBy;  // which server gave it ("clamd at HOST:PORT"); empty: the engine itself
};

struct CureOutcome {
  bool cured = false;
  std::vector<std::string> removed;  // cured: what was taken out
  std::string reason;                // not cured: why; the file is as it was
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual EngineVerdict Scan(TargetFile& file) = 0;
  // After Scan found something in the same opened file.
  virtual CureOutcome Cure(TargetFile& file, const EngineVerdict& found) = 0;
};

}  // namespace mdl32cli
