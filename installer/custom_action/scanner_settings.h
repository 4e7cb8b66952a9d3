// mdl32cli.ini as the installer writes it from its public properties, so
// that a silent or Group Policy install leaves a scanner that checks files
// with no further step. The text is checked by the scanner's own settings
// rules: a value the scanner would refuse ends the installation before
// anything is installed, instead of failing every check after it.
#pragma once

#include <string_view>

#include "common/text.h"

namespace tirvex::installer {

// The properties as given; an empty one was not given.
struct EngineProperties {
  std::wstring_view servers;  // CLAMD_SERVERS: HOST:PORT,HOST:PORT,...
  std::wstring_view order;    // CLAMD_ORDER: listed or random
  std::wstring_view maxSize;  // CLAMD_MAX_SIZE: the largest file sent, 25M, ...
};

enum class SettingsOutcome {
  kNotAsked,  // no property given: there is no file to write
  kReady,     // `text` is the whole file, which the scanner takes
  kRefused,   // `problem` names the property and says why, in ASCII
  kNoMemory,
};

SettingsOutcome ComposeSettings(const EngineProperties& properties, Text& text, Text& problem);

// What a mdl32cli.ini that is there sets up, read as the scanner reads it
// (its size limit, encoding and rules).
enum class FoundSettings {
  kClamd,     // the clamd engine: an administrator's settings, kept
  kDemo,      // the demo engine, which finds only the test file
  kUnusable,  // no engine: the scanner refuses the file
  kNoMemory,
};

// The most bytes worth reading of a found file: one more than the scanner takes.
size_t FoundSettingsReadLimit();

// `bytes` as read from the file (at most FoundSettingsReadLimit() of them);
// `what` says in ASCII what the file sets up ("the clamd engine with servers
// ...") or why the scanner cannot use it.
FoundSettings JudgeFoundSettings(std::string_view bytes, Text& what);

}  // namespace tirvex::installer
