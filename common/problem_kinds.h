// The kind words of the scanner's problems. "mdl32cli --engine" ends each of
// its "Could not" lines with one of them in brackets, " [KIND]", and hxphost
// doctor turns the word into a remedy, so that no remedy depends on the
// wording of a message.
//
// A new kind is one line below and one entry in kEveryKind; doctor's
// remedies test goes through kEveryKind and fails for a kind it has no
// remedy for.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace tirvex::problem_kinds {

inline constexpr std::string_view kKindNoSettings = "no-settings";  // there is no mdl32cli.ini: no engine is set up
inline constexpr std::string_view kKindConfig = "config";            // mdl32cli.ini cannot be read or used
inline constexpr std::string_view kKindDemoEngine = "demo-engine";  // kind = builtin: checks work, but protect nothing
inline constexpr std::string_view kKindSignatures = "signatures";    // signatures.txt cannot be read or used
inline constexpr std::string_view kKindUnknownHost = "unknown-host";  // a server's name cannot be looked up
inline constexpr std::string_view kKindRefused = "refused";          // nothing listens at HOST:PORT
inline constexpr std::string_view kKindUnreachable = "unreachable";  // no route, or the connect is not answered
inline constexpr std::string_view kKindTimeout = "timeout";          // it took the connection, but does not answer
inline constexpr std::string_view kKindClosed = "closed";            // it took the connection and closed it unanswered
inline constexpr std::string_view kKindNotClamd = "not-clamd";       // it answered, but not as clamd does
inline constexpr std::string_view kKindNoTime = "no-time";           // the servers before it used up the time
inline constexpr std::string_view kKindNetwork = "network";          // this machine's sockets cannot be used
inline constexpr std::string_view kKindTls = "tls";                  // tls://, but no TLS 1.2 server answers there
inline constexpr std::string_view kKindCertificate = "certificate";  // tls://: the certificate is not the server's
inline constexpr std::string_view kKindCertificateExpired = "certificate-expired";  // tls://: it has expired
inline constexpr std::string_view kKindCertificateNotYetValid = "certificate-not-yet-valid";  // tls://: not yet
inline constexpr std::string_view kKindTlsTimeout = "tls-timeout";   // tls://: the handshake did not end in time
inline constexpr std::string_view kKindSpeaksTls = "speaks-tls";     // named without tls://, but it speaks TLS
inline constexpr std::string_view kKindStateFile = "state-file";     // no plain file where the servers' state goes
// A server that answered VERSION and then failed a detection proof:
inline constexpr std::string_view kKindNoScan = "no-scan";              // it gives no verdict for a stream
inline constexpr std::string_view kKindSlow = "slow";  // no verdict within doctor's limit, but scan_timeout not over
inline constexpr std::string_view kKindNotDetected = "not-detected";    // the test text alone is clean to it
inline constexpr std::string_view kKindLimitsPassed = "limits-passed";  // the text beyond MaxRecursion is clean
inline constexpr std::string_view kKindMemberPassed = "member-passed";  // the text after MaxFileSize is clean
inline constexpr std::string_view kKindStreamLimit = "stream-limit";    // its StreamMaxLength is below max_size

inline constexpr std::string_view kEveryKind[] = {
    kKindNoSettings, kKindConfig,  kKindDemoEngine, kKindSignatures, kKindUnknownHost, kKindRefused,
    kKindUnreachable, kKindTimeout, kKindClosed,     kKindNotClamd,   kKindNoTime,      kKindNetwork,
    kKindTls,         kKindCertificate, kKindCertificateExpired, kKindCertificateNotYetValid, kKindTlsTimeout,
    kKindSpeaksTls,
    kKindStateFile,   kKindNoScan,      kKindNotDetected, kKindLimitsPassed, kKindMemberPassed,
    kKindStreamLimit,
    kKindSlow,
};

// Each word once, of lower-case letters and '-' alone: doctor takes it off
// the end of a line by its brackets.
constexpr bool KindWordsAreSound() {
  for (size_t i = 0; i < std::size(kEveryKind); ++i) {
    if (kEveryKind[i].empty()) return false;
    for (char c : kEveryKind[i])
      if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
    for (size_t j = 0; j < i; ++j)
      if (kEveryKind[j] == kEveryKind[i]) return false;
  }
  return true;
}
static_assert(KindWordsAreSound(), "a kind word is empty, given twice, or holds more than a-z and '-'");

}  // namespace tirvex::problem_kinds
