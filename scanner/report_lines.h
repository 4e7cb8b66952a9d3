// Every line the scanner writes into a report, in one place, and the rule
// that keeps texts from outside (paths, signature and engine names, error
// reasons) from changing how the plug-in reads the report.
//
// The plug-in starts reading at the first line holding "Sweeping"; then the
// first line holding "swept in", ">>> Virus " or "Could not" decides. So each
// of those words may only ever come from the fixed text of these lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/problem_kinds.h"

namespace mdl32cli {

// TIRVEX_VERSION is the project's one version (CMakeLists.txt), which the
// version resource of mdl32cli.exe carries too.
#ifndef TIRVEX_VERSION
#error "TIRVEX_VERSION must be defined by the build"
#endif
inline constexpr char kBanner[] = "mdl32cli command-line scanner " TIRVEX_VERSION " (a demo engine and a ClamAV engine)";

// A text as it may stand inside a report line: control bytes (line ends,
// Ctrl-Z, a CR that the reader would drop) become '?', and so does one byte
// of every marker word ("swept in" becomes "swept?in", "Could not"
// "Could?not", ">>> Virus " ">>>?Virus ", "Sweeping" "Sweep?ng").
std::string ReportText(std::string_view text);

// The first marker word that `text` holds, or an empty view.
std::string_view MarkerIn(std::string_view text);

std::string SweepingLine(int files);
// "N file(s) swept in S seconds, OUTCOME."
std::string SummaryLine(int files, std::string_view seconds, std::string_view outcome);

std::string VirusLine(std::string_view name, std::string_view path);
std::string RemovedLine(std::string_view name, std::string_view path);

// The failure lines; each starts with "Could not".
// "Verdict by clamd at HOST:PORT": which server decided, for the people who
// read the report; it holds none of the reader's markers, so the verdict
// stays the line's before or after it.
std::string DecidedByLine(std::string_view decidedBy);
std::string OpenFailedLine(std::string_view path, std::string_view reason);       // "Could not open P (R)"
std::string ScanFailedLine(std::string_view path, std::string_view reason);       // "Could not scan P: R"
std::string ScanIncompleteLine(std::string_view path, std::string_view name);     // "... P completely: N"
std::string CureFailedLine(std::string_view path, std::string_view reason);       // "Could not cure P: R"
// "Could not use FILE: X", FILE mdl32cli.ini unless a settings file was given by name.
std::string ConfigFailedLine(std::string_view problem, std::string_view file = "mdl32cli.ini");
// Without mdl32cli.ini no engine serves: the line gives the file's full path,
// what to write into it, and the files beside it whose names come close
// (such as "mdl32cli.ini.txt", saved by an editor with hidden extensions).
std::string NoSettingsLine(std::string_view path, const std::vector<std::string>& nearMisses);
std::string ListUnreadableLine(std::string_view path, std::string_view reason);
std::string ListFailedLine(std::string_view path, std::string_view problem);
std::string ArgumentsFailedLine(std::string_view problem);
std::string UnexpectedFailureLine(std::string_view what);

// "mdl32cli --engine" ends each "Could not" line with the kind of the
// problem in brackets, " [KIND]", one word that hxphost doctor turns into a
// remedy. The words are shared with doctor (common/problem_kinds.h); here
// they go by their plain names, kKindConfig and the rest.
using namespace tirvex::problem_kinds;
std::string WithKind(std::string_view line, std::string_view kind);  // "LINE [KIND]"

// "mdl32cli --engine": which engine serves, and each clamd server.
std::string EngineLine(std::string_view description);                           // "engine: D"
std::string ServerLine(std::string_view server, std::string_view version);      // "server S: V"
std::string ServerFailedLine(std::string_view server, std::string_view reason);  // "Could not reach ..."
// "tls of S: PROTOCOL, CIPHER; certificate SUBJECT, issued by ISSUER, expires
// EXPIRY; pins: certificate SHA256, public key SHA256; checked HOW", or for a
// certificate refused a "note: " line ending "refused when checked HOW", which
// never reads as a server that is fine.
struct TlsLineFacts {
  std::string_view protocol, cipher, subject, issuer, expiry, sha256, keySha256, how;
  bool accepted = false;
};
std::string TlsLine(std::string_view server, const TlsLineFacts& facts);
// "note: ...": a certificate that expires within 30 days.
std::string CertificateExpiresNoteLine(std::string_view server, std::string_view expiry, long long days);
inline constexpr long long kCertificateNoteDays = 30;
// A detection proof that a server passed: "clamd at S finds WHAT: NAME", or
// for a name of clamd's limits "clamd at S gives no verdict, never clean, for WHAT: NAME".
std::string ProofLine(std::string_view server, std::string_view what, std::string_view name, bool found);
// One it failed: "Could not rely on clamd at S: PROBLEM"
std::string ProofFailedLine(std::string_view server, std::string_view problem);
// The stream-size proof passed: "clamd at S takes a stream of max_size, N bytes: ..."
std::string StreamLimitLine(std::string_view server, unsigned long long maxSize);
// "note: ...": what the proofs of the oversized member cannot show.
std::string MemberProofNoteLine(unsigned long long memberBytes);
// "Could not find real viruses: ...": kind = builtin serves checks, but is a
// demo that protects nothing.
std::string DemoEngineLine();
// "Could not keep the servers' state in P: ..."; `instead` the name used in
// its place, empty when there is none.
std::string StateFileFailedLine(std::string_view path, std::string_view what, std::string_view instead);
// "note: ...": max_size and clamd's StreamMaxLength.
std::string MaxSizeNoteLine(unsigned long long maxSize);

}  // namespace mdl32cli
