/*
 * Reads the server's half of a TLS handshake while it is unencrypted and turns a failed one into a
 * sentence a person can act on. Feed cuts the raw bytes into records and joins the handshake
 * payloads into messages, and Message notes facts from them in the object's fields. Once the
 * handshake has failed, HandshakeFailureText asks ServerSideCause to explain it from those facts,
 * and falls back to the Schannel status table and then to a guess. The bytes must be fed in the
 * order received, since partial records and messages wait in buffers for the rest.
 */
#include "engines/clamd/handshake_failure.h"

#include <cstdio>

namespace mdl32cli {
namespace {

// Checked before a payload is appended, so the buffer can pass this by up to one record. Beyond
// it, further handshake payloads are dropped, and a message still incomplete is never parsed.
constexpr size_t kMessagesLimit = 1 << 20;  // a chain beyond this is no server's

// The cast keeps bytes of 0x80 and up from turning negative before they are shifted. There is no
// bounds check, so callers test the size first.
unsigned Byte(std::string_view bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// Null for a number not listed, which AlertCause also uses to decide whether a default alert is
// worth a sentence.
const char* AlertName(int alert) {
  switch (alert) {
    case 0: return "close_notify";
    case 10: return "unexpected_message";
    case 20: return "bad_record_mac";
    case 22: return "record_overflow";
    case 40: return "handshake_failure";
    case 42: return "bad_certificate";
    case 43: return "unsupported_certificate";
    case 44: return "certificate_revoked";
    case 45: return "certificate_expired";
    case 46: return "certificate_unknown";
    case 47: return "illegal_parameter";
    case 48: return "unknown_ca";
    case 49: return "access_denied";
    case 50: return "decode_error";
    case 51: return "decrypt_error";
    case 70: return "protocol_version";
    case 71: return "insufficient_security";
    case 80: return "internal_error";
    case 86: return "inappropriate_fallback";
    case 109: return "missing_extension";
    case 110: return "unsupported_extension";
    case 112: return "unrecognized_name";
    case 116: return "certificate_required";
    case 120: return "no_application_protocol";
    default: return nullptr;
  }
}

std::string VersionName(int version) {
  switch (version) {
    case 0x0300: return "SSL 3.0";
    case 0x0301: return "TLS 1.0";
    case 0x0302: return "TLS 1.1";
    case 0x0303: return "TLS 1.2";
    default: {
      char text[24];
      snprintf(text, sizeof text, "version 0x%04X", static_cast<unsigned>(version) & 0xffffu);
      return text;
    }
  }
}

struct Status {
  uint32_t code;
  const char* name;
  // Null sends HandshakeFailureText to its last fallback, as does a status that is not in the
  // table.
  const char* cause;  // nullptr: the cause is guessed below
};

constexpr Status kStatuses[] = {
    {0x80090302, "SEC_E_UNSUPPORTED_FUNCTION", "a protocol version this machine's Schannel does not offer"},
    {0x80090304, "SEC_E_INTERNAL_ERROR", nullptr},
    {0x80090308, "SEC_E_INVALID_TOKEN", "what came back is no TLS handshake Schannel understands: is it a TLS port?"},
    {0x8009030D, "SEC_E_UNKNOWN_CREDENTIALS", "the client certificate's key cannot be used"},
    {0x8009030E, "SEC_E_NO_CREDENTIALS", "the client certificate's key cannot be found"},
    {0x8009030F, "SEC_E_MESSAGE_ALTERED", "a handshake message was changed on the way"},
    {0x80090317, "SEC_E_CONTEXT_EXPIRED", "the connection was closed during the handshake"},
    {0x80090321, "SEC_E_BUFFER_TOO_SMALL", "a handshake message larger than Schannel takes (a large chain?)"},
    {0x80090322, "SEC_E_WRONG_PRINCIPAL", "its certificate is for another name"},
    {0x80090325, "SEC_E_UNTRUSTED_ROOT", "Schannel does not trust the root of its certificate"},
    {0x80090326, "SEC_E_ILLEGAL_MESSAGE", "it sent a handshake message out of turn, or ended the handshake"},
    {0x80090327, "SEC_E_CERT_UNKNOWN", "Schannel cannot use its certificate (its kind or key usage)"},
    {0x80090328, "SEC_E_CERT_EXPIRED", "its certificate has expired"},
    {0x80090330, "SEC_E_DECRYPT_FAILURE", "a handshake record cannot be decrypted"},
    {0x80090331, "SEC_E_ALGORITHM_MISMATCH", "no cipher suite or key exchange that both sides accept"},
    {0x80090349, "SEC_E_CERT_WRONG_USAGE", "its certificate's key usage does not allow this key exchange"},
    {0x80090350, "SEC_E_DOWNGRADE_DETECTED", "an older version was forced on the handshake on the way"},
    {0x8009035D, "SEC_E_INVALID_PARAMETER", "Schannel refused the handshake's parameters"},
};

// What its alert says; empty for an alert that says nothing more than Schannel's status.
std::string AlertCause(int alert, const ServerHandshake& server, bool gave) {
  const char* name = AlertName(alert);
  const std::string its = std::string(" (its alert ") + (name ? name : std::to_string(alert).c_str()) + ")";
  // Servers may report a missing client certificate with a general alert such as 40 or 42, so an
  // unmet request takes precedence over the alert's literal meaning below.
  const bool wanted = server.askedForCertificate() && !gave;
  switch (alert) {
    case 70:
      return "it refused TLS 1.2" + its + ": it offers only another version (TLS 1.3 alone, or TLS 1.0 or 1.1)";
    case 71: return "it wants a stronger cipher or key exchange than this machine offers" + its;
    case 116: return "it wants a client certificate" + its + ": set tls_client_certificate";
    case 40:
      if (wanted) return "it wants a client certificate" + its + ": set tls_client_certificate";
      if (server.askedForCertificate()) return "it refused the client certificate" + its;
      return "no cipher suite or key exchange that both sides accept" + its;
    case 42: case 43: case 44: case 45: case 46: case 48: case 49:
      if (wanted) return "it wants a client certificate" + its + ": set tls_client_certificate";
      return (gave ? "it refused the client certificate" : "it refused the handshake") + its;
    case 112:
      return "it does not know the name this machine asked for" + its + ": correct NAME in tls://NAME@HOST:PORT";
    // The empty string for an unnamed alert lets ServerSideCause go on to the version and the
    // certificate request.
    default: return name ? "it ended the handshake" + its : std::string();
  }
}

}  // namespace

void ServerHandshake::Feed(std::string_view bytes) {
  if (!clear_) return;
  records_.append(bytes);
  while (clear_ && records_.size() >= 5) {
    // A record header is a type, two version bytes and a big-endian length: 16 03 03 00 2A is type
    // 22 with 42 bytes, so nothing is taken until 47 have arrived.
    const size_t length = Byte(records_, 3) << 8 | Byte(records_, 4);
    if (records_.size() < 5 + length) return;
    const unsigned type = Byte(records_, 0);
    const std::string_view payload = std::string_view(records_).substr(5, length);
    // What follows ChangeCipherSpec is encrypted and would parse as nonsense, so this also ends
    // the loop and makes later calls return at once.
    if (type == 20) clear_ = false;
    // The first payload byte is the alert's level, the second its description.
    if (type == 21 && length >= 2 && alert_ < 0) alert_ = static_cast<int>(Byte(payload, 1));
    // One message may span several records and one record may hold several messages, so payloads
    // are joined before being split again.
    if (type == 22 && messages_.size() < kMessagesLimit) messages_.append(payload);
    records_.erase(0, 5 + length);
    while (messages_.size() >= 4) {
      const size_t size = Byte(messages_, 1) << 16 | Byte(messages_, 2) << 8 | Byte(messages_, 3);
      if (messages_.size() < 4 + size) break;
      // The body is a view into messages_, valid just until the erase below.
      Message(Byte(messages_, 0), std::string_view(messages_).substr(4, size));
      messages_.erase(0, 4 + size);
    }
  }
}

void ServerHandshake::Message(unsigned type, std::string_view body) {
  if (type == 2 && body.size() >= 2 && version_ == 0) version_ = static_cast<int>(Byte(body, 0) << 8 | Byte(body, 1));
  if (type == 13) askedForCertificate_ = true;
  // An ECDHE message starts with a curve type and number instead: 03 00 1D reads as a length of
  // 768, and a body under 770 bytes then fails the check below, leaving 0.
  if (type == 12 && body.size() >= 2 && dhPrimeBits_ == 0) {
    // dh_p: its length in two bytes, then the prime, big-endian.
    const size_t size = Byte(body, 0) << 8 | Byte(body, 1);
    size_t at = 2;
    while (at < 2 + size && at < body.size() && Byte(body, at) == 0) ++at;
    // The prime must be wholly present and not all zeros; a nonzero top byte is also what lets the
    // shift loop below end.
    if (2 + size <= body.size() && at < 2 + size) {
      // With a size of 129 and a leading 00, at is 3 and this gives 8 * 128 = 1024; a top byte of
      // 0x40 then takes one off, for 1023.
      unsigned bits = static_cast<unsigned>(8 * (2 + size - at));
      for (unsigned top = Byte(body, at); top < 0x80; top <<= 1) --bits;
      dhPrimeBits_ = bits;
    }
  }
  if (type == 11 && body.size() >= 3) {
    chainBytes_ = body.size();
    certificates_ = 0;
    // Starts after the list's 3-byte total length; each certificate has its own 3-byte length. One
    // whose length runs past the body is still counted, and ends the loop.
    for (size_t at = 3; at + 3 <= body.size(); ++certificates_)
      at += 3 + (Byte(body, at) << 16 | Byte(body, at + 1) << 8 | Byte(body, at + 2));
  }
}

std::string SspiStatusName(uint32_t status) {
  char code[16];
  snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
  for (const Status& each : kStatuses)
    if (each.code == status) return std::string(each.name) + ", " + code;
  return std::string("error ") + code;
}

// Ordered by how directly the server spoke: its alert, then the version it chose, then an
// unanswered certificate request, which alone is merely a likely cause.
std::string ServerSideCause(const ServerHandshake& server, bool gave) {
  std::string cause = server.alert() >= 0 ? AlertCause(server.alert(), server, gave) : std::string();
  if (cause.empty() && server.version() != 0 && server.version() < 0x0303)
    cause = "it chose " + VersionName(server.version()) + ", older than TLS 1.2, which is refused";
  if (cause.empty() && server.askedForCertificate() && !gave)
    cause = "it asks for a client certificate: set tls_client_certificate";
  return cause;
}

std::string HandshakeFailureText(uint32_t status, const ServerHandshake& server, bool gave) {
  std::string cause = ServerSideCause(server, gave);
  if (cause.empty()) {
    for (const Status& each : kStatuses)
      if (each.code == status && each.cause != nullptr) cause = each.cause;
  }
  if (cause.empty()) {
    // Schannel's catch-all: of the causes it stands for, those the server's
    // side does not rule out.
    cause = server.version() == 0 ? "it offers no TLS 1.2, or no cipher suite that both sides accept"
                                  : "no key exchange that both sides accept, or its certificate's kind, key or key "
                                    "usage, or its chain, is not one Schannel takes";
  }
  // Added to whichever cause was found, because a large chain can matter beside it.
  if (server.chainBytes() > 16 * 1024)
    cause += "; its chain of " + std::to_string(server.certificates()) + " certificates is " +
             std::to_string(server.chainBytes()) + " bytes, more than many TLS clients take";
  return "the handshake failed (" + SspiStatusName(status) + "): " + cause;
}

}  // namespace mdl32cli
