/*
 * Makes a TLS client out of a TcpConnection by driving Schannel over three byte buffers. Start
 * acquires credentials, runs Handshake, then judges the certificate, the protocol and the key
 * exchange; Send and ReceiveUntilNul need it to have returned true, since it sets up the context
 * and the record sizes. ReadMore appends ciphertext to incoming_, which Handshake consumes first
 * and Decrypt afterwards, moving plaintext into plain_ for ReceiveUntilNul. Send builds its
 * records in outgoing_. A failure found here is kept in fault_ and hides the connection's own;
 * while it is kNone, fault() answers with tcp_'s.
 */
#include "engines/clamd/tls_channel.h"

#include <algorithm>
#include <cstring>

#include "common/win32/system_message.h"
#include "engines/clamd/clamd_protocol.h"

namespace mdl32cli {
namespace {

constexpr size_t kReadSize = 16 * 1024 + 512;  // one whole record at most
// The bound itself passes: WeakExchange accepts 2048 bits and refuses 2047.
constexpr DWORD kLeastExchangeBits = 2048;      // of a finite-field Diffie-Hellman group
// What one handshake message may take while it is incomplete: a server's
// flight with a long certificate chain is tens of KiB; a peer that keeps
// sending more without ever completing one is no TLS server.
constexpr size_t kMostHandshakeBytes = 256 * 1024;

std::string StatusText(SECURITY_STATUS status) {
  return tirvex::tools::DescribeError(static_cast<unsigned long>(status));
}

// The newest version is tested first, so a mask with several bits set goes by the newest of them.
std::string ProtocolName(DWORD protocol) {
  if (protocol & SP_PROT_TLS1_3_CLIENT) return "TLS 1.3";
  if (protocol & SP_PROT_TLS1_2_CLIENT) return "TLS 1.2";
  if (protocol & SP_PROT_TLS1_1_CLIENT) return "TLS 1.1";
  if (protocol & SP_PROT_TLS1_0_CLIENT) return "TLS 1.0";
  return "SSL or an unknown protocol";
}

// For display only: a character outside ASCII becomes '?', so "café" comes out as "caf?".
std::string Narrow(const wchar_t* wide) {
  std::string text;
  for (; *wide != 0; ++wide) text += *wide < 0x80 ? static_cast<char>(*wide) : '?';
  return text;
}

// The certificate of the machine's MY store with this SHA-1 thumbprint.
bool FindClientCertificate(const SecurityApi& api, const std::string& thumbprint, UniqueCertificate& certificate,
                           std::string& why) {
  // The machine's store, not the user's, so the same certificates are searched whichever account
  // runs the check. With OPEN_EXISTING a store that is not there is an error and is not created.
  UniqueStore store(api.crypt.CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, 0,
      CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, L"MY"));
  if (!store) {
    why = "the machine's certificate store MY cannot be opened (" +
          tirvex::tools::DescribeError(GetLastError()) + ")";
    return false;
  }
  BYTE hash[20];
  // Two hex digits make one byte: a thumbprint that begins "3fa0" gives 0x3f, 0xa0. It must hold
  // forty hex digits; when the text runs out or a pair does not start with a digit, substr or stoi
  // throws.
  for (size_t i = 0; i < sizeof hash; ++i)
    hash[i] = static_cast<BYTE>(std::stoi(thumbprint.substr(2 * i, 2), nullptr, 16));
  CRYPT_HASH_BLOB blob = {sizeof hash, hash};
  certificate.reset(api.crypt.CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH,
                                                         &blob, nullptr));
  if (!certificate) {
    why = "tls_client_certificate " + thumbprint + " is not in the machine's certificate store MY";
    return false;
  }
  return true;
}

}  // namespace

// Members are destroyed in reverse order, so the context goes before the credentials it was made
// with. Keep credentials above context.
struct TlsChannel::Handles {
  UniqueCredentials credentials;
  UniqueContext context;
  UniqueCertificate clientCertificate;
};

// Only a reference is kept: the connection must outlive the channel, and be connected before
// Start.
TlsChannel::TlsChannel(TcpConnection& tcp) : tcp_(tcp) {}
// Defaulted here, where Handles is complete; unique_ptr could not delete the forward-declared type
// from the header.
TlsChannel::~TlsChannel() = default;

// Returns false so that a bool method can fail in one statement. Callers that return something
// else, such as Send, ignore the result and return their own value.
bool TlsChannel::Fail(TcpConnection::Fault fault, std::string text, std::string& why) {
  fault_ = fault;
  why = std::move(text);
  return false;
}

bool TlsChannel::Start(const EngineConfig& config, const ServerAddress& server, const Deadline& deadline,
                       std::string& why) {
  std::string error;
  api_ = Security(&error);
  if (api_ == nullptr) return Fail(TcpConnection::Fault::kOther, "TLS cannot be used (" + error + ")", why);
  handles_ = std::make_unique<Handles>();

  SCHANNEL_CRED credentials = {};
  credentials.dwVersion = SCHANNEL_CRED_VERSION;
  credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  // The certificate is checked here, after the handshake, the same way on
  // every Schannel; no certificate of this machine's is offered unasked.
  credentials.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
  // SCHANNEL_CRED has no least Diffie-Hellman group (Windows takes one only
  // from the registry, ClientMinKeyBitLength), so the group agreed is
  // checked after the handshake, before any byte of ours goes out.
  PCCERT_CONTEXT client = nullptr;
  if (!config.tlsClientCertificate.empty()) {
    if (!FindClientCertificate(*api_, config.tlsClientCertificate, handles_->clientCertificate, error))
      return Fail(TcpConnection::Fault::kOther, error, why);
    client = handles_->clientCertificate.get();
    // paCred points at the local `client`, which therefore has to stay in scope until
    // AcquireCredentialsHandleW has returned.
    credentials.cCreds = 1;
    credentials.paCred = &client;
  }
  TimeStamp expiry;
  const SECURITY_STATUS acquired = api_->sspi->AcquireCredentialsHandleW(
      nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &credentials, nullptr, nullptr,
      handles_->credentials.put(), &expiry);
  if (acquired != SEC_E_OK)
    return Fail(TcpConnection::Fault::kOther, "TLS cannot be used (" + StatusText(acquired) + ")", why);

  // Widened byte by byte, which is right for ASCII names only. This name, not server.host, is
  // given to Schannel as the target and later to CheckCertificate.
  const std::wstring name(server.name.begin(), server.name.end());
  if (!Handshake(name, deadline, why)) return false;
  CtxtHandle context = handles_->context.get();

  SecPkgContext_ConnectionInfo connection = {};
  if (api_->sspi->QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
      SEC_E_OK)
    return Fail(TcpConnection::Fault::kTls, "the TLS connection tells nothing of itself", why);
  // Details are filled in before the checks that may refuse the server, so details() can still
  // describe a server that was turned down.
  details_.handshake = true;
  details_.protocol = ProtocolName(connection.dwProtocol);
  SecPkgContext_CipherInfo cipher = {};
  cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
  if (api_->sspi->QueryContextAttributesW(&context, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK &&
      cipher.szCipherSuite[0] != 0)
    details_.cipher = Narrow(cipher.szCipherSuite);
  else
    details_.cipher = "cipher 0x" + std::to_string(connection.aiCipher) + " of " +
                      std::to_string(connection.dwCipherStrength) + " bits";

  UniqueCertificate certificate;
  if (api_->sspi->QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                          certificate.put()) != SEC_E_OK ||
      !certificate)
    return Fail(TcpConnection::Fault::kCertificate, "it showed no certificate", why);
  details_.certificate = DescribeCertificate(*api_, certificate.get());
  const CertificateVerdict verdict =
      CheckCertificate(*api_, certificate.get(), details_.certificate, config, server.name);
  details_.checkedHow = verdict.how;
  details_.accepted = verdict.kind == CertificateVerdict::Kind::kGood;
  switch (verdict.kind) {
    case CertificateVerdict::Kind::kGood: break;
    case CertificateVerdict::Kind::kExpired: return Fail(TcpConnection::Fault::kExpired, verdict.why, why);
    case CertificateVerdict::Kind::kNotYetValid: return Fail(TcpConnection::Fault::kNotYetValid, verdict.why, why);
    case CertificateVerdict::Kind::kNotTheServers: return Fail(TcpConnection::Fault::kCertificate, verdict.why, why);
    case CertificateVerdict::Kind::kUnusable: return Fail(TcpConnection::Fault::kOther, verdict.why, why);
  }
  // Tested after the certificate, so a server that fails both is reported for its certificate.
  // Both tests still come before Start returns true, and so before a caller may send.
  if (!(connection.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)))
    return Fail(TcpConnection::Fault::kTls, "it agreed only " + details_.protocol + ", older than TLS 1.2", why);
  const std::string weak = WeakExchange(connection);
  if (!weak.empty()) return Fail(TcpConnection::Fault::kTls, weak, why);

  // Send cuts its data by these sizes. Until they are set maxMessage_ is 0, and a piece would hold
  // no bytes at all.
  SecPkgContext_StreamSizes sizes = {};
  if (api_->sspi->QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK)
    return Fail(TcpConnection::Fault::kTls, "the TLS connection gives no record sizes", why);
  header_ = sizes.cbHeader;
  trailer_ = sizes.cbTrailer;
  maxMessage_ = sizes.cbMaximumMessage;
  why.clear();
  return true;
}

// Only finite-field Diffie-Hellman is measured; any other exchange, elliptic curves included,
// returns empty at once. With a strength of 0 from Schannel and a 1024-bit prime seen in the
// handshake, bits is 1024 and the text names both numbers.
std::string TlsChannel::WeakExchange(const SecPkgContext_ConnectionInfo& connection) const {
  if (connection.aiExch != CALG_DH_EPHEM && connection.aiExch != CALG_DH_SF) return std::string();
  // Wine's Schannel gives no strength (0); the group the server sent says it
  // the same on every Schannel under TLS 1.2. Windows' own strength, where it
  // gives one, is taken first.
  const DWORD bits = connection.dwExchStrength != 0 ? connection.dwExchStrength : server_.dhPrimeBits();
  if (bits >= kLeastExchangeBits) return std::string();
  if (bits == 0) return "it agreed a Diffie-Hellman key exchange (DHE) of a group whose size cannot be read";
  return "it agreed a Diffie-Hellman key exchange (DHE) with a group of " + std::to_string(bits) +
         " bits, fewer than " + std::to_string(kLeastExchangeBits) + ", which is too weak";
}

// Grows incoming_ by a full read, then cuts it back to what came: with 100 bytes held and 40
// received it ends at 140. The resize may move the storage, so pointers into incoming_ are stale
// afterwards; Handshake and Decrypt build their SecBuffers anew on each pass.
bool TlsChannel::ReadMore(const Deadline& deadline, std::string& why) {
  const size_t had = incoming_.size();
  incoming_.resize(had + kReadSize);
  size_t got = 0;
  const bool read = tcp_.ReceiveSome(deadline, incoming_.data() + had, kReadSize, got, why) ==
                    TcpConnection::Received::kReply;
  incoming_.resize(had + got);
  return read;
}

bool TlsChannel::Handshake(const std::wstring& name, const Deadline& deadline, std::string& why) {
  constexpr ULONG kWanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                            ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS;
  const auto notTls = [&](const std::string& what) {
    return Fail(TcpConnection::Fault::kTls, "no TLS handshake: " + what, why);
  };
  // Taken once at the start, so that a timeout names the whole time allowed and not what was left
  // at the last read.
  const DWORD allowed = deadline.Left();
  bool first = true;
  for (;;) {
    SecBuffer in[2] = {{static_cast<ULONG>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
    ULONG got = 0;
    CredHandle credentials = handles_->credentials.get();
    CtxtHandle context = handles_->context.get();
    // The first call has neither context nor input and yields the client's hello. Later calls pass
    // the context back with whatever incoming_ holds.
    const SECURITY_STATUS status = api_->sspi->InitializeSecurityContextW(
        &credentials, first ? nullptr : &context, const_cast<wchar_t*>(name.c_str()), kWanted, 0, 0,
        first ? nullptr : &inDesc, 0, &context, &outDesc, &got, nullptr);
    // Only the first call creates a context, and only on these results is there one to own. Later
    // calls update the same handle.
    if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) handles_->context.reset(context);
    first = false;
    if (out[0].pvBuffer != nullptr) {
      // Copied so that Schannel's buffer, allocated because of ISC_REQ_ALLOCATE_MEMORY, is freed
      // before any return below. The token goes out before the status is looked at, as the last
      // call of a handshake may also produce one.
      const std::string token(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
      api_->sspi->FreeContextBuffer(out[0].pvBuffer);
      if (!token.empty()) {
        std::string sendWhy;
        if (tcp_.Send(token, deadline, sendWhy) != TcpConnection::Sent::kAll)
          return notTls(sendWhy == "" ? "it answered before the handshake was done" : sendWhy);
      }
    }
    const bool moreHere = in[1].BufferType == SECBUFFER_EXTRA;  // the next message has come with this one
    // Two cases need more bytes. An incomplete message stays in incoming_ and the next read is
    // added to it; after CONTINUE_NEEDED without extra bytes the input was used up, and must be
    // cleared or it would be passed in twice.
    if (status == SEC_E_INCOMPLETE_MESSAGE || (status == SEC_I_CONTINUE_NEEDED && !moreHere)) {
      if (status == SEC_I_CONTINUE_NEEDED) incoming_.clear();
      const size_t had = incoming_.size();
      // Tested before reading, so the buffer never grows past the bound: 262144 less a read of
      // 16896 leaves 245248 bytes as the most that may be held here.
      if (incoming_.size() + kReadSize > kMostHandshakeBytes)
        return notTls("a handshake message runs past " + std::to_string(kMostHandshakeBytes / 1024) + " KiB");
      if (!ReadMore(deadline, why)) {
        if (tcp_.timedOut()) {
          // Either a version already parsed or bytes still waiting show that the server had begun
          // to answer.
          const bool heard = server_.version() != 0 || !incoming_.empty();
          return Fail(TcpConnection::Fault::kTlsTimeout,
                      "no TLS handshake within " + Seconds(allowed) +
                          (heard ? " (it stopped answering in the middle of the handshake)"
                                 : " (it took the connection but sent no TLS; is it a TLS server?)"),
                      why);
        }
        // A connection closed during the handshake counts as a TLS failure, since the peer did
        // accept the connection; other socket faults keep their own kind.
        fault_ = tcp_.fault() == TcpConnection::Fault::kClosed ? TcpConnection::Fault::kTls : tcp_.fault();
        why = "no TLS handshake: " + why;
        const std::string cause = ServerSideCause(server_, static_cast<bool>(handles_->clientCertificate));
        if (!cause.empty()) why += ": " + cause;
        return false;
      }
      // Only the bytes just read are fed: with 500 held before and 300 new, the view starts at
      // 500, so server_ sees each byte once. WeakExchange and the failure texts draw on it.
      server_.Feed(std::string_view(incoming_).substr(had));
      continue;
    }
    if (status == SEC_I_CONTINUE_NEEDED) {
      // Extra bytes are the tail of the input: of 3000 bytes with 1000 extra, the first 2000 are
      // dropped and the rest goes into the next call without a read.
      incoming_.erase(0, incoming_.size() - in[1].cbBuffer);
      continue;
    }
    if (status == SEC_E_OK) {
      // What came after the handshake's end is the first record of data.
      if (moreHere) incoming_.erase(0, incoming_.size() - in[1].cbBuffer);
      else incoming_.clear();
      return true;
    }
    if (status == SEC_I_INCOMPLETE_CREDENTIALS)
      return notTls("it asks for a client certificate (tls_client_certificate)");
    return notTls(HandshakeFailureText(static_cast<uint32_t>(status), server_,
                                       static_cast<bool>(handles_->clientCertificate)));
  }
}

// Takes one step through incoming_. True means a record was consumed, though it may have added
// nothing to plain_; false with `more` set is no failure and leaves `why` and fault_ alone.
bool TlsChannel::Decrypt(bool& more, std::string& why) {
  more = false;
  if (incoming_.empty()) {
    more = true;
    return false;
  }
  // DecryptMessage works in place and uses the three empty buffers to mark out header, data,
  // trailer and any bytes of the next record.
  SecBuffer buffers[4] = {{static_cast<ULONG>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
  CtxtHandle context = handles_->context.get();
  const SECURITY_STATUS status = api_->sspi->DecryptMessage(&context, &desc, 0, nullptr);
  if (status == SEC_E_INCOMPLETE_MESSAGE) {
    more = true;
    return false;
  }
  // The peer ended the TLS stream with its closing alert; received_ tells whether part of a reply
  // had come.
  if (status == SEC_I_CONTEXT_EXPIRED)
    return Fail(TcpConnection::Fault::kClosed,
                received_ == 0 ? "the connection was closed without a reply"
                               : "the connection was closed in the middle of a reply",
                why);
  if (status == SEC_I_RENEGOTIATE)
    return Fail(TcpConnection::Fault::kTls, "it asked for a new handshake, which is not taken", why);
  if (status != SEC_E_OK)
    return Fail(TcpConnection::Fault::kTls, "a TLS record cannot be read (" + StatusText(status) + ")", why);
  // The buffers are searched by type, not by position. The data lies inside incoming_, so it has
  // to be copied to plain_ before the erase, which keeps only the extra tail: of 300 bytes with
  // 120 extra, 180 go.
  size_t extra = 0;
  for (const SecBuffer& buffer : buffers) {
    if (buffer.BufferType == SECBUFFER_DATA) plain_.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
    if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;
  }
  incoming_.erase(0, incoming_.size() - extra);
  return true;
}

// Encrypts everything first and sends it in one call. With a maxMessage_ of 16384, 20000 bytes
// become two records, of 16384 and 3616.
TcpConnection::Sent TlsChannel::Send(std::string_view bytes, const Deadline& deadline, std::string& why) {
  outgoing_.clear();
  while (!bytes.empty()) {
    const size_t piece = std::min(bytes.size(), maxMessage_);
    const size_t at = outgoing_.size();
    // EncryptMessage also works in place, so the plaintext is laid between room for header and
    // trailer. `record` is taken after the resize, which may have moved the earlier records.
    outgoing_.resize(at + header_ + piece + trailer_);
    char* record = outgoing_.data() + at;
    memcpy(record + header_, bytes.data(), piece);
    SecBuffer buffers[4] = {{static_cast<ULONG>(header_), SECBUFFER_STREAM_HEADER, record},
                            {static_cast<ULONG>(piece), SECBUFFER_DATA, record + header_},
                            {static_cast<ULONG>(trailer_), SECBUFFER_STREAM_TRAILER, record + header_ + piece},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    CtxtHandle context = handles_->context.get();
    const SECURITY_STATUS status = api_->sspi->EncryptMessage(&context, 0, &desc, 0);
    if (status != SEC_E_OK) {
      Fail(TcpConnection::Fault::kTls, "a TLS record cannot be made (" + StatusText(status) + ")", why);
      return TcpConnection::Sent::kFailed;
    }
    // The trailer may come out shorter than the room kept for it; cutting the rest off lets the
    // next record follow directly.
    outgoing_.resize(at + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    bytes.remove_prefix(piece);
  }
  // Under TLS 1.2 nothing but data or an alert comes unasked: the peer that
  // speaks has an answer, or has closed.
  return tcp_.Send(outgoing_, deadline, why);
}

TcpConnection::Received TlsChannel::ReceiveUntilNul(const Deadline& deadline, size_t limit, std::string& reply,
                                                     std::string& why) {
  const DWORD allowed = deadline.Left();
  ReplyReader reader(limit);
  for (;;) {
    // Plaintext already decrypted is used before anything is read. plain_ is emptied whole after
    // the feed, so nothing behind the NUL is kept for a later call.
    if (!plain_.empty()) {
      received_ += plain_.size();
      const ReplyReader::State state = reader.Feed(plain_);
      plain_.clear();
      if (state == ReplyReader::State::kWhole) {
        reply = reader.reply();
        return TcpConnection::Received::kReply;
      }
      if (state == ReplyReader::State::kTooLong) {
        Fail(TcpConnection::Fault::kTooLong, TooLongReplyText(reader.received()), why);
        return TcpConnection::Received::kTooLong;
      }
    }
    bool more = false;
    // Records already in incoming_ are worked through before the socket is waited on; otherwise a
    // reply that had fully arrived could sit there until the deadline.
    if (Decrypt(more, why)) continue;
    if (!more) return TcpConnection::Received::kFailed;
    if (!ReadMore(deadline, why)) {
      // Only the text is reworded here. fault_ stays kNone, so fault() gives the connection's own,
      // and an error that is neither timeout nor close keeps the text from tcp_.
      if (tcp_.timedOut()) why = "no whole reply within " + Seconds(allowed);
      else if (tcp_.closedByPeer())
        why = received_ == 0 ? "the connection was closed without a reply"
                             : "the connection was closed in the middle of a reply";
      return TcpConnection::Received::kFailed;
    }
  }
}

}  // namespace mdl32cli
