// Whether the certificate a tls:// server showed in its handshake is that
// server's: by a pinned SHA-256 (of the certificate or of its public key), by
// a CA of tls_ca_file, or by the system's trusted roots, with the server's
// name in the last two cases; and never expired. The scanner checks this
// itself, before a byte of a file is sent, since not every Schannel does so
// in the handshake (Wine's checks nothing).
//
// A certificate must also be fit for a server: its key long enough (RSA and
// DSA 2048 bits, EC 256), also when pinned, since a weak key is weak whoever
// trusts it. By a CA also: an Extended Key Usage, when it has one, naming TLS
// servers (none at all is every use, as Windows takes it); no MD5 or SHA-1
// signature below the root; and no wildcard directly under one label. A pin
// names the very certificate or key, so usage, signatures and names are not
// asked of a pinned one, as before.
#pragma once

#include <cstdint>
#include <string>

#include "engines/clamd/security_api.h"
#include "scanner/config.h"

namespace mdl32cli {

struct CertificateFacts {
  std::string subject;  // "CN=scan1.example, O=..."
  std::string issuer;   // the same for whoever signed it
  std::string expiry;   // "2027-01-05 12:00 UTC"
  int64_t secondsLeft = 0;  // until it expires; negative once it has
  std::string sha256, keySha256;  // of the certificate and of its public key, in hex
};

struct CertificateVerdict {
  enum class Kind { kGood, kExpired, kNotYetValid, kNotTheServers, kUnusable } kind = Kind::kUnusable;
  std::string why;  // not kGood: "its certificate ...", for the failure line
  std::string how;  // how it was checked: "by the pin ...", for --engine
};

CertificateFacts DescribeCertificate(const SecurityApi& api, PCCERT_CONTEXT certificate);

// `certificate` as Schannel gave it (its store holds the chain the server
// sent); `name` the name it must carry.
CertificateVerdict CheckCertificate(const SecurityApi& api, PCCERT_CONTEXT certificate, const CertificateFacts& facts,
                                    const EngineConfig& config, const std::string& name);

}  // namespace mdl32cli
