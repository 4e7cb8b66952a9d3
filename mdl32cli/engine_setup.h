// Which engine serves, from mdl32cli.ini and signatures.txt beside the
// scanner, and "mdl32cli --engine", which says so.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32/deadline.h"
#include "mdl32cli/config.h"
#include "mdl32cli/engine.h"
#include "mdl32cli/report.h"
#include "mdl32cli/engines/builtin/signatures.h"

namespace mdl32cli {

struct EngineSetup {
  EngineConfig config;
  std::vector<Signature> signatures;  // the built-in engine's
  std::string listPath;
  bool listFound = false;
  std::string failureLine;  // not empty: the report line that says why no engine can serve
  std::string_view failureKind;  // its kind (report_lines.h)
};

// A missing mdl32cli.ini means the built-in engine; a broken one is never
// passed over for it. The signature list is read for the built-in engine only.
EngineSetup LoadEngineSetup(const std::string& folder);

// The engine, each of its checks ending by `runEnds`.
std::unique_ptr<Engine> MakeEngine(const EngineSetup& setup, const tirvex::win32::Deadline& runEnds);

// The configured engine, and for clamd the lines of each server: its version
// or why it cannot be reached, and whether it passed each detection proof.
// Returns the exit code: 0 when the engine can serve (for clamd: some server
// answered, and each that answered passed its proofs), 2 when not.
int ShowEngine(const EngineSetup& setup, Report& report);

}  // namespace mdl32cli
