// How long each program of a check may take, from the outside in: each one
// ends, and says why, before the one that waits for it gives up. Every wait
// of these programs that spans another program's run takes its figure from
// here.
#pragma once

namespace tirvex {

// The plug-in ends a scanner run, and all it started, after this.
inline constexpr unsigned kScannerLimitMs = 300 * 1000;
// What a loaded machine may take, on top of the scanner's own budget, to
// start it, write its report and end it.
inline constexpr unsigned kScannerOverheadMs = 10 * 1000;
// The scanner's whole run: every server, every attempt and the second look
// at a file that changed meanwhile. Its report, with the reason, is written
// before the plug-in's limit.
inline constexpr unsigned kScannerRunMs = 290 * 1000;
static_assert(kScannerRunMs + kScannerOverheadMs <= kScannerLimitMs,
              "the scanner must end on its own before the plug-in ends it");

// A check waits for another host's runs in the same folder for longer than
// a cure of theirs may take: two runs at their limit.
inline constexpr unsigned kFolderWaitMs = 2 * kScannerLimitMs + 60 * 1000;
static_assert(kFolderWaitMs > 2 * kScannerLimitMs, "a waiting check must outlast another host's cure");

// "mdl32cli --engine", all servers together, and how long hxphost doctor
// waits for it: every line it writes reaches the doctor.
inline constexpr unsigned kEngineReportMs = 40 * 1000;
inline constexpr unsigned kDoctorEngineWaitMs = 60 * 1000;
static_assert(kEngineReportMs + kScannerOverheadMs <= kDoctorEngineWaitMs,
              "the scanner's engine report must end before doctor stops waiting for it");

// doctor's trial check is one check through the plug-in's own run, so it
// waits as long as the plug-in does: a slow but working farm passes it, as
// it passes a host's checks.
inline constexpr unsigned kTrialCheckMs = kScannerLimitMs;
static_assert(kScannerRunMs + kScannerOverheadMs <= kTrialCheckMs,
              "doctor's trial check must outwait the scanner's whole run");

// How long the tool tests wait for one run of hxphost or the scanner: longer
// than doctor's wait for the engine report, so a slow farm fails as doctor's
// finding, not as a test that gave up.
inline constexpr unsigned kToolTestRunMs = 90 * 1000;
static_assert(kDoctorEngineWaitMs + 20 * 1000 <= kToolTestRunMs,
              "the tool tests must outwait doctor's wait for the engine report");

}  // namespace tirvex
