// How hxphost learns what a cure run said. A cure is two scanner runs, and
// the re-check's report replaces the cure run's before the plug-in returns;
// the plug-in keeps nothing and tells hosts only its result. So hxphost sets
// this variable in its own environment, which the scanner inherits, to a
// folder of its own, made for the purpose under a name nobody can guess; a
// cure run (-di) of mdl32cli makes kCureReportFile in it, anew (CREATE_NEW,
// never through a link), and writes its report there as well. An existing
// file is never opened, so whatever the variable names, no file is truncated
// or replaced: a folder that already holds that name gets no copy. Without
// the variable, or with another scanner, nothing changes. hxphost clears any
// value it inherited before it calls the plug-in.
#pragma once

namespace tirvex {

inline constexpr wchar_t kCureReportVariable[] = L"MDL32CLI_CURE_REPORT";
inline constexpr wchar_t kCureReportFile[] = L"cure-report.log";

}  // namespace tirvex
