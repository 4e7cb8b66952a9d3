// The doctor's checks. Each finding is one line: "ok: ..." or
// "problem: ... -> what to do", and every problem names what is wrong. The
// last line is the verdict over them all ("verdict: ..."), so that neither a
// script nor a person has to read the lines above to know the outcome.
#pragma once

#include <string>

#include "hxphost/output.h"
#include "hxphost/plugin_module.h"

namespace hxphost {

class Findings {
 public:
  void Ok(const std::string& text) { PrintLine("ok: " + text); }
  // Worth knowing, but no problem: the exit status stays.
  void Note(const std::string& text) {
    PrintLine("note: " + text);
    ++notes_;
  }
  void Problem(const std::string& text, const std::string& remedy) {
    Unprotected(text, remedy);
    checksFail_ = true;
  }
  // A problem under which checks still give verdicts, though they protect
  // nothing (the demo engine): the exit status says so, the trial check is
  // still made.
  void Unprotected(const std::string& text, const std::string& remedy) {
    PrintLine("problem: " + text + " -> " + remedy);
    ++problems_;
  }
  bool problems() const { return problems_ > 0; }
  bool checksFail() const { return checksFail_; }

  // The last line: how many problems and notes, and whether checks protect.
  void Verdict() const {
    const auto count = [](size_t n, const char* one) {
      return (n == 0 ? std::string("no ") + one + "s" : std::to_string(n) + " " + one + (n == 1 ? "" : "s"));
    };
    const char* outcome = problems_ == 0 ? "this set-up protects"
                          : checksFail_  ? "this set-up does not protect: checks give no verdict (fix the problems above)"
                                         : "this set-up does not protect: checks give verdicts that protect nothing "
                                           "(fix the problems above)";
    PrintLine("verdict: " + count(problems_, "problem") + ", " + count(notes_, "note") + ": " + outcome);
  }

 private:
  size_t problems_ = 0;
  size_t notes_ = 0;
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
