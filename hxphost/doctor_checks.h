// The doctor's checks. Each finding is one line: "ok: ..." or
// "problem: ... -> what to do", and every problem names what is wrong.
#pragma once

#include <string>

#include "hxphost/output.h"
#include "hxphost/plugin_module.h"

namespace hxphost {

class Findings {
 public:
  void Ok(const std::string& text) { PrintLine("ok: " + text); }
  // Worth knowing, but no problem: the exit status stays.
  void Note(const std::string& text) { PrintLine("note: " + text); }
  void Problem(const std::string& text, const std::string& remedy) {
    Unprotected(text, remedy);
    checksFail_ = true;
  }
  // A problem under which checks still give verdicts, though they protect
  // nothing (the demo engine): the exit status says so, the trial check is
  // still made.
  void Unprotected(const std::string& text, const std::string& remedy) {
    PrintLine("problem: " + text + " -> " + remedy);
    problems_ = true;
  }
  bool problems() const { return problems_; }
  bool checksFail() const { return checksFail_; }

 private:
  bool problems_ = false;
  bool checksFail_ = false;
};

// The registry value 'Path', read as the plug-in reads it, and what its text
// looks like; the install folder, or empty when the plug-in would start no
// scanner from it at all.
std::string CheckRegistry(Findings& findings);
// The folder and the scanner in it.
void CheckScannerFolder(const std::string& folder, Findings& findings);

// The temporary folder, where the plug-in makes the scanner's answer file.
void CheckTemporaryFolder(Findings& findings);
// The current directory, where the scanner writes its report.
void CheckWorkingFolder(Findings& findings);
// An old report there, which the plug-in must be able to remove.
void CheckOldReport(Findings& findings);
// One check of a clean file through the loaded plug-in's HXP_CheckFile, its
// answer held against the report; made only when nothing found would make
// checks fail.
void TrialCheck(const PluginModule& plugin, Findings& findings);

}  // namespace hxphost
