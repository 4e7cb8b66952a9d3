// What decided a check: the deciding line of the report tirvex.log that the
// call left, for the person reading hxphost's output. The verdict itself
// always comes from the plug-in; this only says why.
#pragma once

#include <windows.h>

#include <string>

namespace hxphost {

// Which report file is there, so that a report the call did not write (a run
// that stopped before the scanner started leaves the old one) is never shown.
struct ReportIdentity {
  bool exists = false;
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  FILETIME written = {};
};
ReportIdentity IdentifyReport(const wchar_t* path);

enum class Decision { kNone, kClean, kVirus, kFailure };

struct ReportReason {
  Decision decision = Decision::kNone;
  // For kVirus the virus name (or the line's text after the marker when it
  // has no quoted name); for kFailure the line from "Could not" on. Control
  // characters are '?', and a very long text is cut.
  std::string text;
};

// The deciding line by the report's format contract (bridge/scan_report.h):
// after the first line holding "Sweeping", the first line holding "swept in",
// ">>> Virus " or "Could not", ranked in that order. kNone when the report is
// missing, is still `before` (not written by this call), or decides nothing.
ReportReason ReadReportReason(const wchar_t* path, const ReportIdentity& before);

}  // namespace hxphost
