// Why a run came out as it did, for the person reading hxphost's output: the
// line that decided its report, found by the plug-in's own report reader,
// so that the reason shown is always the one behind the verdict. The
// verdict itself always comes from the plug-in.
#pragma once

#include <windows.h>

#include <string>

#include "bridge/scan_report.h"
#include "bridge/win32/file_identity.h"

namespace hxphost {

// Which report file is there, so that a report the call did not write (a run
// that stopped before the scanner started leaves the old one) is never shown.
struct ReportMark {
  bool exists = false;
  tirvex::win32::FileState state;
};
ReportMark MarkReport(const wchar_t* path);

struct Reason {
  tirvex::LineKind kind = tirvex::LineKind::kNone;
  // kVirus: the virus name (or the line's text after the marker when it has
  // no quoted name); kFailure: the line from "Could not" on. Control
  // characters are '?', and a line cut short ends in "...".
  std::string text;
};

// The deciding line of the report at `path`; kNone when the report is
// missing, is still `before` (not written by this call), or decides nothing.
Reason ReadReason(const wchar_t* path, const ReportMark& before);

// What a cure run's report says: the line that decided it and, when that
// is a virus line, the first line that decides after the virus lines, read
// as lines after a start line: "Could not cure ...", or the summary of a
// cure that worked.
struct CureRunLines {
  Reason decided;
  Reason afterViruses;
};
CureRunLines ReadCureRun(const wchar_t* path);

}  // namespace hxphost
