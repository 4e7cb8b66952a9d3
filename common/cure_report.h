// How hxphost learns what a cure run said. A cure is two scanner runs, and
// the re-check's report replaces the cure run's before the plug-in returns;
// the plug-in keeps nothing and tells hosts only its result. So hxphost sets
// this variable in its own environment, which the scanner inherits, to a
// file of its own; a cure run (-di) of mdl32cli writes its report there as
// well. Without the variable, or with another scanner, nothing changes.
#pragma once

namespace tirvex {

inline constexpr wchar_t kCureReportVariable[] = L"MDL32CLI_CURE_REPORT";

}  // namespace tirvex
