/*
 * Turns the kind word that ends a scanner failure line into advice for the person running the
 * doctor. A constant table pairs kinds with remedies. TakeKind cuts the word out of the line's
 * closing brackets and has RemedyOfKind look it up there, then shortens the line if a row was
 * found. ScannerEngineFindings calls it on a copy of each line that holds the failure marker, and
 * puts the shortened text and the row's remedy into one finding. Nothing here changes after
 * start-up, so the pointers handed out stay valid for the whole run.
 */
#include "hxphost/engine_remedies.h"

#include "common/problem_kinds.h"

namespace hxphost {
namespace {

using namespace tirvex::problem_kinds;

// clamd takes the first occurrence of a setting: a value written below the
// stock line is read by nobody, so every remedy that asks for a value says which line.
#define FIRST_LINE                                                                                        \
  " (change the first line of each setting named, or remove the earlier ones: clamd takes the first "    \
  "occurrence of a setting, so a line added below the stock one changes nothing)"

// One row for each kind: the kind, its remedy and, where given, a true that becomes the finding's
// checksStillRun. Only the demo engine's row sets it, since checks under that engine still give
// verdicts. The lookup takes the first row that matches, so a second row for the same kind would
// never be reached. Findings are printed as one line each, so a remedy must hold no line break.
// FIRST_LINE is joined to the literal before it by the compiler and brings its own leading space.
constexpr KindRemedy kRemedies[] = {
    {kKindNoSettings,
     "write it, for a clamd on this machine as the three lines [engine], kind = clamd and servers = 127.0.0.1:3310; "
     "until then every check fails"},
    {kKindConfig,
     "correct the settings the line names (mdl32cli.ini beside the scanner, or the file or servers given to the "
     "doctor; see mdl32cli.ini.example); until then every check that uses them fails"},
    {kKindDemoEngine,
     "for real checks set kind = clamd and servers = HOST:PORT (your clamd servers) in mdl32cli.ini (see "
     "mdl32cli.ini.example); keep kind = builtin only to try the product out",
     true},
    {kKindSignatures, "correct signatures.txt beside the scanner; until then every check fails"},
    {kKindUnknownHost,
     "correct the host in 'servers' of mdl32cli.ini, or make the name known to this machine (DNS, hosts file)"},
    {kKindRefused,
     "nothing listens there: start clamd on that machine with TCPSocket (and TCPAddr) set to that port and "
     "address, or correct 'servers' in mdl32cli.ini" FIRST_LINE},
    {kKindUnreachable,
     "the machine does not answer: make sure it is up and its address in 'servers' is right, and that no "
     "firewall drops that port"},
    {kKindTimeout,
     "clamd took the connection but did not answer: it may still be loading its database (wait, then run the "
     "doctor again), or be stopped or overloaded (restart it)"},
    {kKindClosed,
     "something there took the connection and closed it unanswered: make sure it is clamd, and see its log "
     "(MaxConnectionQueueLength, MaxThreads); behind a TLS terminator or HAProxy, first make sure the clamd "
     "behind it runs, since a terminator closes the connection when its clamd is down"},
    {kKindNotClamd, "what listens there is not clamd: correct 'servers' in mdl32cli.ini"},
    {kKindNoTime,
     "the servers before it used up the time: remove servers that do not answer, or lower connect_timeout"},
    {kKindNetwork, "this machine's network cannot be used (see the system's message)"},
    {kKindTls,
     "no TLS 1.2 server answers there: make sure the port is the TLS terminator's (not clamd's own), that it "
     "offers TLS 1.2 with ECDHE or a DHE group of at least 2048 bits (the reason names what the handshake met), "
     "and, if it asks for a client certificate, that tls_client_certificate names one in the machine's MY store; "
     "write the server without tls:// only if it really is plain clamd on a trusted network"},
    {kKindCertificate,
     "the server's certificate is not the one expected: if the certificate was changed on purpose, update "
     "tls_pin or tls_ca_file in mdl32cli.ini (or the name in tls://NAME@HOST:PORT); otherwise something else "
     "answers at that address, so find out what before trusting it"},
    {kKindCertificateExpired,
     "the server's certificate has expired (or this machine's clock is wrong): renew the certificate on the "
     "TLS terminator; until then no file is checked there"},
    {kKindCertificateNotYetValid,
     "the server's certificate is valid only from a later date: if this machine's clock is behind, correct it "
     "(and its time zone); otherwise the certificate was made with a start in the future: make it again on the "
     "TLS terminator, or wait for its start; until then no file is checked there"},
    {kKindTlsTimeout,
     "the port took the connection but the TLS handshake did not end in time: make sure the TLS terminator there "
     "is running and not overloaded, that nothing on the network between holds or drops its traffic, and that "
     "the port is the terminator's; raise connect_timeout in mdl32cli.ini only for a slow link"},
    {kKindSpeaksTls,
     "that port is a TLS terminator's: write the server as tls://NAME@HOST:PORT in mdl32cli.ini (NAME the name in "
     "its certificate) with tls_ca_file or tls_pin, or name clamd's own port if it really is on a trusted network"},
    {kKindStateFile,
     "remove what stands at that path (only a plain file of the scanner's, or nothing, belongs there); until then "
     "checks keep the servers' state under another name, or, with none left, wait for a server that is down each "
     "time"},
    {kKindNoScan,
     "clamd answers but does not scan: see its log; its TemporaryDirectory must exist and be writable by clamd "
     "(restart clamd after making it), and StreamMaxLength in its clamd.conf must be at least max_size of "
     "mdl32cli.ini" FIRST_LINE "; until then every check that reaches it gets no verdict"},
    {kKindSlow,
     "clamd answers, but not within the time doctor gives a proof; a check waits up to scan_timeout, so it may "
     "still get verdicts, each as slowly: see the server's load (MaxThreads, its other clients) and its log, "
     "and run the doctor again when it is quiet"},
    {kKindNotDetected,
     "its database does not find the anti-virus test text: make sure DatabaseDirectory in its clamd.conf holds "
     "ClamAV's databases (main, daily) and that freshclam updates them, then restart clamd" FIRST_LINE},
    {kKindLimitsPassed,
     "set AlertExceedsMax yes in its clamd.conf and restart clamd: with no, whatever lies beyond MaxRecursion, "
     "MaxFileSize or MaxScanSize is answered clean without being scanned" FIRST_LINE},
    {kKindMemberPassed,
     "ClamAV cuts an archive member at MaxFileSize and answers clean for the rest, even with AlertExceedsMax yes "
     "(an open ClamAV fault; a fix that reports Heuristics.Limits.Exceeded.MaxFileSize is proposed upstream, not "
     "released). In its clamd.conf set MaxScanSize no larger than MaxFileSize (e.g. both 100M), so that such a "
     "member ends as Heuristics.Limits.Exceeded, no verdict, never clean; raising both above the member instead "
     "costs clamd time and temporary disk for every large file, and members above the new limit still pass"
     FIRST_LINE},
    {kKindStreamLimit,
     "set StreamMaxLength in its clamd.conf to at least max_size of mdl32cli.ini (the bytes the line names) and "
     "restart clamd; change the first StreamMaxLength line, or remove the earlier ones: clamd takes the first "
     "occurrence of a setting, so a line added below the stock one changes nothing. Until then every file "
     "between the two sizes goes to another server, or gets no verdict where none takes it"},
};

#undef FIRST_LINE

}  // namespace

// Gives a pointer into the constant table, which the caller neither frees nor outlives, or null
// for a kind that has no row. Callers must test for null.
const KindRemedy* RemedyOfKind(std::string_view kind) {
  // A plain walk is enough for a table this short. The whole word must match, case included: a
  // prefix or another spelling finds nothing.
  for (const KindRemedy& row : kRemedies)
    if (row.kind == kind) return &row;
  // For a kind without a row the doctor still reports the problem, but its remedy is then only the
  // pointer to the documentation.
  return nullptr;
}

// Changes `line` only when it returns a row. On null the text is left whole, so a bracketed word
// that is not a known kind still reaches the reader. The caller needs the row for both the remedy
// and checksStillRun.
const KindRemedy* TakeKind(std::string& line) {
  // Searched from the end, because the text before the kind may hold brackets of its own; those
  // stay in the line.
  const size_t open = line.rfind(" [");
  // The order of the tests matters: an empty line has no " [", so back() is never called on it.
  // Together they also ensure at least three characters from `open` on, which keeps the length
  // below from wrapping around.
  if (open == std::string::npos || line.back() != ']') return nullptr;
  // Skips the two characters " [" and leaves out the closing "]". For "x [AB]", size 6 and open 1,
  // it takes 2 characters from position 3: "AB". For " []" the word is empty. The view points into
  // `line`, so the lookup has to come before the line is shortened.
  const KindRemedy* row = RemedyOfKind(std::string_view(line).substr(open + 2, line.size() - open - 3));
  // Drops the space along with the brackets, so "x [AB]" would become "x" if AB had a row.
  if (row) line.resize(open);
  // Still valid after the resize: the row lies in the table and refers to nothing in `line`.
  return row;
}

}  // namespace hxphost
