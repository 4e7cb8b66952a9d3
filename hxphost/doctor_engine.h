// The doctor's look at the scanner's engine: it runs "mdl32cli --engine"
// and turns each line it prints into a finding.
#pragma once

#include <string>
#include <vector>

namespace hxphost {

struct EngineFinding {
  bool ok = true;
  std::string text;
  std::string remedy;  // for a problem
  bool note = false;   // a fact to know that is no problem ("note: ..." from the scanner)
  bool checksStillRun = false;  // a problem that leaves checks giving verdicts (the demo engine)
};

// What "mdl32cli --engine" proves in place of the live settings, as the
// scanner takes it (ANSI): a settings file by its full name, a server list.
struct GivenSettings {
  std::string configFile;
  std::string servers;
  bool any() const { return !configFile.empty() || !servers.empty(); }
};

// Nothing when the folder holds no scanner (the doctor says so already).
// A scanner that does not know the option is no problem: it only cannot
// say which engine it uses.
std::vector<EngineFinding> ScannerEngineFindings(const std::string& installFolder, const GivenSettings& given = {});

}  // namespace hxphost
