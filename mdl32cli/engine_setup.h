// Which engine serves, from mdl32cli.ini and signatures.txt beside the
// scanner, and "mdl32cli --engine", which says so.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32/deadline.h"
#include "scanner/config.h"
#include "scanner/engine.h"
#include "mdl32cli/report.h"
#include "engines/builtin/signatures.h"

namespace mdl32cli {

struct EngineSetup {
  EngineConfig config;
  std::vector<Signature> signatures;  // the built-in engine's
  std::string listPath;
  bool listFound = false;
  std::string failureLine;  // not empty: the report line that says why no engine can serve
  std::string_view failureKind;  // its kind (report_lines.h)
};

// The engine mdl32cli.ini names. Without the file, or with one that cannot be
// used, no engine serves (failureLine says why): the built-in engine only
// where the file says kind = builtin. The signature list is read for the
// built-in engine only.
EngineSetup LoadEngineSetup(const std::string& folder);

// Null when no engine is set up (failureLine is not empty then); each of
// the engine's checks ends by `runEnds`.
std::unique_ptr<Engine> MakeEngine(const EngineSetup& setup, const tirvex::win32::Deadline& runEnds);

// The configured engine: the built-in engine with a line that it is a demo;
// for clamd the lines of each server: its version or why it cannot be
// reached, and whether it passed each detection proof. Returns the exit code:
// 0 when the engine can serve (the demo engine too; for clamd: some server
// answered, and each that answered passed its proofs), 2 when not.
int ShowEngine(const EngineSetup& setup, Report& report);

}  // namespace mdl32cli
