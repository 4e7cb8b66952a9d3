/*
 * Builds the text lines of the scanner's report, one function per kind of line, each returning its
 * line without a line end. Fixed wording goes in raw, since some of it holds the marker words a
 * reader looks for. Paths, virus names, reasons and server replies pass through ReportText first,
 * so they can neither break a line nor imitate a marker. MarkerIn works from the same word table
 * and tells whether a finished line carries one. Nothing here keeps state or writes output, so the
 * functions can be called in any order.
 */
#include "scanner/report_lines.h"

namespace mdl32cli {
namespace {

// `defused` counts from the start of `word` and must stay below its length, because ReportText
// writes at that offset unchecked. Byte 5 of "Sweeping" is its 'i', which gives "Sweep?ng"; byte 5
// of "Could not" is the blank, which gives "Could?not".
struct Marker {
  std::string_view word;
  size_t defused;  // the byte that becomes '?'
};
// The scanner's own copy of the marker words, on purpose: the scanner is a
// program apart that writes the report format, and shares no header with the
// plug-in that reads it; the tests read its reports with the plug-in's reader.
// '?' is in none of the words, so defusing one occurrence can never make another.
constexpr Marker kMarkers[] = {{"Sweeping", 5}, {"swept in", 5}, {">>> Virus ", 3}, {"Could not", 5}};

// The parts are views, often of temporaries that ReportText returns. Those live until the full
// expression with the call ends, so they must be made inside the call and not kept as views
// beforehand.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) line += part;
  return line;
}

}  // namespace

// Goes by the table's order, not by position: a text with "Could not" before "Sweeping" gives
// "Sweeping". The match is case-sensitive. The view returned points at a literal and outlives
// `text`; it is empty when no marker is there.
std::string_view MarkerIn(std::string_view text) {
  for (const Marker& marker : kMarkers)
    if (text.find(marker.word) != std::string_view::npos) return marker.word;
  return {};
}

// Each replacement is one byte for one byte, so the length and later offsets hold. The cast keeps
// bytes from 0x80 up, such as those of UTF-8 names, from counting as negative and being replaced
// where char is signed.
std::string ReportText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  for (const Marker& marker : kMarkers)
    for (size_t at = safe.find(marker.word); at != std::string::npos; at = safe.find(marker.word, at + 1))
      safe[at + marker.defused] = '?';
  return safe;
}

std::string SweepingLine(int files) { return "Sweeping " + std::to_string(files) + " file(s)..."; }

// `seconds` and `outcome` go in as given, without ReportText, so the caller must pass text that is
// fit for the report.
std::string SummaryLine(int files, std::string_view seconds, std::string_view outcome) {
  return Join({std::to_string(files), " file(s) swept in ", seconds, " seconds, ", outcome, "."});
}

std::string VirusLine(std::string_view name, std::string_view path) {
  return Join({">>> Virus '", ReportText(name), "' found in file ", ReportText(path)});
}

// Without the leading ">>> " this line holds no marker, so a removal does not read as another
// finding.
std::string RemovedLine(std::string_view name, std::string_view path) {
  return Join({"Virus '", ReportText(name), "' removed from ", ReportText(path)});
}

std::string DecidedByLine(std::string_view decidedBy) { return Join({"Verdict by ", ReportText(decidedBy)}); }

std::string OpenFailedLine(std::string_view path, std::string_view reason) {
  return Join({"Could not open ", ReportText(path), " (", ReportText(reason), ")"});
}

std::string ScanFailedLine(std::string_view path, std::string_view reason) {
  return Join({"Could not scan ", ReportText(path), ": ", ReportText(reason)});
}

std::string ScanIncompleteLine(std::string_view path, std::string_view name) {
  return Join({"Could not scan ", ReportText(path), " completely: ", ReportText(name)});
}

std::string CureFailedLine(std::string_view path, std::string_view reason) {
  return Join({"Could not cure ", ReportText(path), ": ", ReportText(reason)});
}

// The problem comes first in the parameters but last in the line. Both are string views, so
// swapped arguments would still compile.
std::string ConfigFailedLine(std::string_view problem, std::string_view file) {
  return Join({"Could not use ", ReportText(file), ": ", ReportText(problem)});
}

// Names are joined as "a", "a and b" or "a, b and c"; with no near misses `beside` stays empty and
// the sentence runs on without the parenthesis.
std::string NoSettingsLine(std::string_view path, const std::vector<std::string>& nearMisses) {
  std::string beside;
  for (size_t i = 0; i < nearMisses.size(); ++i)
    beside += (i == 0 ? "" : i + 1 == nearMisses.size() ? " and " : ", ") + ReportText(nearMisses[i]);
  if (nearMisses.size() == 1) beside = " (beside it is " + beside + ", which is not read: rename it to mdl32cli.ini)";
  if (nearMisses.size() > 1)
    beside = " (beside it are " + beside + ", which are not read: rename the right one to mdl32cli.ini)";
  // An empty problem leaves just the opening up to ": ", and the rest is appended raw.
  return ConfigFailedLine("") + "there is no " + ReportText(path) + beside +
         ", so no engine is set up: write into it the lines [engine], kind = clamd and servers = HOST:PORT "
         "(your clamd servers, separated by commas), or [engine] and kind = builtin for the demo engine, which "
         "protects nothing (mdl32cli.ini.example beside it shows every key)";
}

std::string ListUnreadableLine(std::string_view path, std::string_view reason) {
  return Join({"Could not read the signature list ", ReportText(path), " (", ReportText(reason), ")"});
}

std::string ListFailedLine(std::string_view path, std::string_view problem) {
  return Join({"Could not use the signature list ", ReportText(path), ": ", ReportText(problem)});
}

std::string ArgumentsFailedLine(std::string_view problem) {
  return Join({"Could not understand the arguments: ", ReportText(problem)});
}

std::string UnexpectedFailureLine(std::string_view what) {
  return Join({"Could not finish: ", ReportText(what)});
}

std::string EngineLine(std::string_view description) { return Join({"engine: ", ReportText(description)}); }

std::string ServerLine(std::string_view server, std::string_view version) {
  return Join({"server ", ReportText(server), ": ", ReportText(version)});
}

std::string ServerFailedLine(std::string_view server, std::string_view reason) {
  return Join({"Could not reach clamd at ", ReportText(server), ": ", ReportText(reason)});
}

// A refused certificate changes the line in two places: "note: " in front, and "; refused when
// checked " before `how`.
std::string TlsLine(std::string_view server, const TlsLineFacts& facts) {
  return Join({facts.accepted ? "" : "note: ", "tls of ", ReportText(server), ": ", ReportText(facts.protocol), ", ",
               ReportText(facts.cipher), "; certificate ", ReportText(facts.subject), ", issued by ",
               ReportText(facts.issuer), ", expires ", ReportText(facts.expiry), "; pins: certificate ",
               ReportText(facts.sha256), ", public key ", ReportText(facts.keySha256),
               facts.accepted ? "; checked " : "; refused when checked ", ReportText(facts.how)});
}

std::string CertificateExpiresNoteLine(std::string_view server, std::string_view expiry, long long days) {
  return Join({"note: the TLS certificate of ", ReportText(server), " expires in ", std::to_string(days),
               days == 1 ? " day" : " days", ", on ", ReportText(expiry),
               ": renew it on the TLS terminator before then, or no file is checked there"});
}

std::string ProofLine(std::string_view server, std::string_view what, std::string_view name, bool found) {
  return Join({"clamd at ", ReportText(server), found ? " finds " : " gives no verdict, never clean, for ",
               ReportText(what), ": ", ReportText(name)});
}

std::string ProofFailedLine(std::string_view server, std::string_view problem) {
  return Join({"Could not rely on clamd at ", ReportText(server), ": ", ReportText(problem)});
}

std::string StreamLimitLine(std::string_view server, unsigned long long maxSize) {
  return Join({"clamd at ", ReportText(server), " takes a stream of max_size, ", std::to_string(maxSize),
               " bytes: its StreamMaxLength is no lower"});
}

// The shift rounds down to whole MiB: 26214400 bytes give 25, and anything under 1048576 gives 0.
std::string MemberProofNoteLine(unsigned long long memberBytes) {
  return "note: clamd passes an archive member larger than its MaxFileSize as clean, even with AlertExceedsMax "
         "yes, unless its MaxScanSize is no larger than its MaxFileSize (a ClamAV fault): the doctor's archive "
         "member of " + std::to_string(memberBytes >> 20) + " MiB shows it only for a MaxFileSize below that";
}

// `what` must read on after "it is ". An empty `instead` selects the ending that says no other
// name works, and the last two parts then add nothing.
std::string StateFileFailedLine(std::string_view path, std::string_view what, std::string_view instead) {
  return Join({"Could not keep the servers' state in ", ReportText(path), ": it is ", ReportText(what),
               instead.empty()
                   ? "; no other name can be used either, so each check waits again for a server that is down"
                   : "; checks keep it in ",
               ReportText(instead), instead.empty() ? "" : " instead"});
}

// Takes a finished line and leaves it raw: ReportText here would defuse the line's own marker,
// turning "Could not" into "Could?not".
std::string WithKind(std::string_view line, std::string_view kind) { return Join({line, " [", kind, "]"}); }

std::string MaxSizeNoteLine(unsigned long long maxSize) {
  return "note: max_size is " + std::to_string(maxSize) +
         " bytes: it must not exceed StreamMaxLength in each server's clamd.conf, or a file between the two is "
         "refused by that server and goes to the next one (no verdict when every server refuses it)";
}

// Opens with "Could not", so MarkerIn finds a marker in it, unlike the "note: " lines above.
std::string DemoEngineLine() {
  return "Could not find real viruses: kind = builtin in mdl32cli.ini sets the demo engine, which knows only the "
         "test file and signatures.txt and protects nothing";
}

}  // namespace mdl32cli
