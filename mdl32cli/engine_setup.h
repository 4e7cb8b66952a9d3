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

// Where the settings come from: mdl32cli.ini beside the scanner, unless
// "mdl32cli --engine" names a settings file or a server list to try.
struct SettingsChoice {
  std::string configFile;  // empty: mdl32cli.ini in the scanner's folder
  std::string servers;     // empty: the settings' own servers
};

struct EngineSetup {
  EngineConfig config;
  std::string settingsPath;  // the file read, or that was missing
  std::string settingsText;  // for the report: that file, or the defaults
  bool given = false;        // settings other than the live ones: nothing of the checks' state is changed
  std::vector<Signature> signatures;  // the built-in engine's
  std::string listPath;
  bool listFound = false;
  std::string failureLine;  // not empty: the report line that says why no engine can serve
  std::string_view failureKind;  // its kind (report_lines.h)
};

// The engine mdl32cli.ini names. Without the file, or with one that cannot be
// used, no engine serves (failureLine says why): the built-in engine only
// where the file says kind = builtin. The signature list is read for the
// built-in engine only, always from `folder`. A given file is read by the
// same rules (size, encoding, parser) and may not be missing; a given server
// list makes the engine clamd with those servers, the other settings from
// the file, or the defaults where the live file is missing.
EngineSetup LoadEngineSetup(const std::string& folder, const SettingsChoice& choice = {});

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
