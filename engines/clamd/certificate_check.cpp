/*
 * Gathers the facts of a server's certificate and decides whether to accept it.
 * DescribeCertificate runs first, and its result goes into CheckCertificate together with the same
 * certificate. The dates are checked before anything else; then exactly one method decides: pins
 * if there are any, else the CA file, else the system's roots. The last two share CheckChain,
 * which builds the chain, judges its status and root, and then has the SSL policy match the name.
 * A verdict starts as kUnusable, so a check that could not be carried out is never taken for a
 * good one.
 */
#include "engines/clamd/certificate_check.h"

#include <cstddef>
#include <cstdio>
#include <vector>

#include "common/win32/system_message.h"

namespace mdl32cli {
namespace {

// Each character outside ASCII becomes one '?', so the result is for display and not for comparing
// names.
std::string Narrow(const std::wstring& wide) {
  std::string text;
  for (wchar_t c : wide) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

// Widens char by char without a code page, so only ASCII text is sure to come through unchanged.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The digits are lower case, and CheckCertificate compares pins with this text exactly.
std::string Hex(const BYTE* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::string Sha256(const SecurityApi& api, const BYTE* bytes, DWORD size) {
  BYTE hash[32];
  DWORD hashSize = sizeof hash;
  // A failed hash gives an empty string, which CheckCertificate must not let match a pin.
  if (!api.crypt.CryptHashCertificate2(L"SHA256", 0, nullptr, bytes, size, hash, &hashSize) || hashSize != 32)
    return std::string();
  return Hex(hash, hashSize);
}

// FILETIME's 100 ns since 1601 as seconds since 1970.
int64_t UnixSeconds(const FILETIME& time) {
  // The two halves are joined by shifting, as FILETIME is not guaranteed the alignment of a 64-bit
  // integer. 116444736000000000 ticks give 11644473600 seconds and so 0, the start of 1970.
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

std::string DateText(const FILETIME& time) {
  SYSTEMTIME t;
  if (!FileTimeToSystemTime(&time, &t)) return "an unreadable date";
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u UTC", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

int64_t NowUnixSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return UnixSeconds(now);
}

std::string ErrorText(DWORD code) { return tirvex::tools::DescribeError(code); }

// The certificates of a PEM file (one or more BEGIN CERTIFICATE blocks) or
// of a DER file, into a store of their own.
bool LoadCaFile(const SecurityApi& api, const std::string& path, UniqueStore& store, std::string& why) {
  const tirvex::win32::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    why = "tls_ca_file " + path + " cannot be read (" + ErrorText(GetLastError()) + ")";
    return false;
  }
  std::string bytes;
  char buffer[8192];
  DWORD got = 0;
  // Reading stops at the end of the file or once 1 MiB is held, which bounds the memory a wrong
  // path can use.
  while (bytes.size() < (1u << 20) && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  store.reset(api.crypt.CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) {
    why = "no certificate store (" + ErrorText(GetLastError()) + ")";
    return false;
  }
  std::vector<std::string> ders;
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
  // Each block is taken from its BEGIN line through its END line, so text between blocks is
  // ignored. A BEGIN without an END stops the search, and the blocks found before it still count.
  for (size_t at = bytes.find(kBegin); at != std::string::npos; at = bytes.find(kBegin, at + 1)) {
    const size_t end = bytes.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = bytes.substr(at, end + kEnd.size() - at);
    DWORD size = 0;
    // The first call has no buffer and only asks for the size; the second decodes into a buffer of
    // that size. A block that does not decode is skipped, and the rest are still tried.
    if (!api.crypt.CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                        nullptr, &size, nullptr, nullptr))
      continue;
    std::string der(size, '\0');
    if (api.crypt.CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
      ders.push_back(der.substr(0, size));
  }
  // Only a file without any PEM header is tried as DER. One that holds, say, just a private key in
  // PEM form ends in the "holds no certificate" message below.
  if (ders.empty() && bytes.find("-----BEGIN") == std::string::npos) ders.push_back(bytes);  // DER
  size_t added = 0;
  // One certificate that can be added is enough for success; entries the store refuses are passed
  // over.
  for (const std::string& der : ders)
    if (api.crypt.CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING,
                                                   reinterpret_cast<const BYTE*>(der.data()),
                                                   static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr))
      ++added;
  if (added == 0) {
    why = "tls_ca_file " + path + " holds no certificate (PEM or DER)";
    return false;
  }
  return true;
}

bool InStore(const SecurityApi& api, HCERTSTORE store, PCCERT_CONTEXT wanted) {
  // The enumeration frees the context handed back to it, so a full walk leaves nothing to free.
  // Only the early return has to free its current one.
  for (PCCERT_CONTEXT each = api.crypt.CertEnumCertificatesInStore(store, nullptr); each != nullptr;
       each = api.crypt.CertEnumCertificatesInStore(store, each)) {
    // The encoded bytes are compared because the same certificate has different contexts in
    // different stores.
    if (each->cbCertEncoded == wanted->cbCertEncoded &&
        memcmp(each->pbCertEncoded, wanted->pbCertEncoded, each->cbCertEncoded) == 0) {
      api.crypt.CertFreeCertificateContext(each);
      return true;
    }
  }
  return false;
}

// The chain from `certificate` to a root of `engine` (nullptr: the
// system's), whole and faultless, its root in `roots` when given, and the
// name matched by the SSL policy. A policy alone passes a partial chain, so
// the chain's own status must be clean too.
CertificateVerdict CheckChain(const SecurityApi& api, PCCERT_CONTEXT certificate, HCERTCHAINENGINE engine,
                              HCERTSTORE roots, const std::string& name, const std::string& signer) {
  CertificateVerdict verdict;
  CERT_CHAIN_PARA para = {};
  para.cbSize = sizeof para;
  UniqueChain chain;
  // The certificate's own store is passed along so that intermediates sent by the server can be
  // used to build the chain. If the build fails, the verdict is still kUnusable.
  if (!api.crypt.CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr,
                                         chain.put())) {
    verdict.why = "its certificate's chain cannot be built (" + ErrorText(GetLastError()) + ")";
    return verdict;
  }
  const DWORD status = chain.get()->TrustStatus.dwErrorStatus;
  // From here on a refusal means the wrong certificate, unless a branch sets another kind.
  verdict.kind = CertificateVerdict::Kind::kNotTheServers;
  // Tested before the general status, so a chain that is both out of date and unknown is reported
  // as expired.
  if (status & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID)) {
    verdict.kind = CertificateVerdict::Kind::kExpired;
    verdict.why = "a certificate in its chain has expired";
    return verdict;
  }
  const CERT_SIMPLE_CHAIN* simple = chain.get()->cChain > 0 ? chain.get()->rgpChain[0] : nullptr;
  // The last element of the first simple chain is where the chain ends. It stays null when the
  // chain is empty, and the next test then refuses it.
  const PCCERT_CONTEXT root =
      simple != nullptr && simple->cElement > 0 ? simple->rgpElement[simple->cElement - 1]->pCertContext : nullptr;
  // With a CA file, the root must also be found in that store byte for byte, whatever the engine
  // accepted. An error such as CERT_TRUST_IS_UNTRUSTED_ROOT (0x20) is shown as 0x00000020.
  if (status != CERT_TRUST_NO_ERROR || root == nullptr || (roots != nullptr && !InStore(api, roots, root))) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    verdict.why = "its certificate is not signed by " + signer + " (chain status " + code + ")";
    return verdict;
  }
  // The policy structure only points to this string, so it must live until the policy call
  // returns.
  const std::wstring wideName = Widen(name);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = const_cast<wchar_t*>(wideName.c_str());
  CERT_CHAIN_POLICY_PARA policy = {};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS result = {};
  result.cbSize = sizeof result;
  // The return value only says whether the check could be made; the outcome itself is in
  // result.dwError.
  if (!api.crypt.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &result)) {
    verdict.kind = CertificateVerdict::Kind::kUnusable;
    verdict.why = "its certificate cannot be checked (" + ErrorText(GetLastError()) + ")";
    return verdict;
  }
  // dwError is unsigned while the CERT_E codes are negative HRESULTs, so the cast lets the cases
  // match.
  switch (static_cast<HRESULT>(result.dwError)) {
    case S_OK:
      verdict.kind = CertificateVerdict::Kind::kGood;
      return verdict;
    case CERT_E_CN_NO_MATCH:
      verdict.why = "its certificate is for another name than " + name;
      return verdict;
    case CERT_E_EXPIRED:
      verdict.kind = CertificateVerdict::Kind::kExpired;
      verdict.why = "its certificate has expired";
      return verdict;
    default:
      verdict.why = "its certificate is not accepted for " + name + " (" + ErrorText(result.dwError) + ")";
      return verdict;
  }
}

}  // namespace

CertificateFacts DescribeCertificate(const SecurityApi& api, PCCERT_CONTEXT certificate) {
  CertificateFacts facts;
  // Starts empty, so a failed conversion leaves no stray text; a longer subject is cut to fit 511
  // characters and the terminator.
  wchar_t subject[512] = L"";
  api.crypt.CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, subject,
                           sizeof subject / sizeof subject[0]);
  facts.subject = Narrow(subject);
  facts.expiry = DateText(certificate->pCertInfo->NotAfter);
  facts.secondsLeft = UnixSeconds(certificate->pCertInfo->NotAfter) - NowUnixSeconds();
  facts.sha256 = Sha256(api, certificate->pbCertEncoded, certificate->cbCertEncoded);
  UniqueEncoded key;
  DWORD keySize = 0;
  // Hashes the encoded SubjectPublicKeyInfo, algorithm included, so a pin on it still matches a
  // renewed certificate that keeps its key. The call allocates the buffer and key owns it. If
  // encoding fails, keySha256 stays empty.
  if (api.crypt.CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                                    &certificate->pCertInfo->SubjectPublicKeyInfo, CRYPT_ENCODE_ALLOC_FLAG, nullptr,
                                    key.put(), &keySize))
    facts.keySha256 = Sha256(api, key.get(), keySize);
  return facts;
}

CertificateVerdict CheckCertificate(const SecurityApi& api, PCCERT_CONTEXT certificate, const CertificateFacts& facts,
                                    const EngineConfig& config, const std::string& name) {
  CertificateVerdict verdict;
  verdict.how = !config.tlsPins.empty()        ? "by tls_pin"
                : !config.tlsCaFile.empty()    ? "by tls_ca_file " + config.tlsCaFile + " and the name " + name
                                               : "by the system's trusted roots and the name " + name;
  // Comes before the pins, so a pinned certificate is refused too once it has expired. Exactly 0
  // seconds left still passes.
  if (facts.secondsLeft < 0) {
    verdict.kind = CertificateVerdict::Kind::kExpired;
    verdict.why = "its certificate expired on " + facts.expiry;
    return verdict;
  }
  if (UnixSeconds(certificate->pCertInfo->NotBefore) > NowUnixSeconds()) {
    verdict.kind = CertificateVerdict::Kind::kExpired;
    verdict.why = "its certificate is valid only from " + DateText(certificate->pCertInfo->NotBefore) +
                  " (is this machine's clock right?)";
    return verdict;
  }

  // With pins set, neither the CA file nor the server's name is looked at: one match accepts, and
  // no match refuses without trying the other methods.
  if (!config.tlsPins.empty()) {
    for (const std::string& pin : config.tlsPins) {
      // The empty test keeps a hash that could not be computed from matching an empty pin.
      if (!facts.sha256.empty() && pin == facts.sha256) {
        verdict.kind = CertificateVerdict::Kind::kGood;
        verdict.how += ", the certificate's SHA-256";
        return verdict;
      }
      if (!facts.keySha256.empty() && pin == facts.keySha256) {
        verdict.kind = CertificateVerdict::Kind::kGood;
        verdict.how += ", its public key's SHA-256";
        return verdict;
      }
    }
    verdict.kind = CertificateVerdict::Kind::kNotTheServers;
    verdict.why = "its certificate matches no tls_pin (its SHA-256 is " + facts.sha256 + ", its public key's " +
                  facts.keySha256 + ")";
    return verdict;
  }

  if (!config.tlsCaFile.empty()) {
    UniqueStore roots;
    // On failure the reason is already in verdict.why and the kind is still kUnusable. There is no
    // fall back to the system's roots.
    if (!LoadCaFile(api, config.tlsCaFile, roots, verdict.why)) return verdict;
    // Only these CAs are roots. The structure has grown since hExclusiveRoot
    // came, and Wine's CRYPT32.dll refuses its later sizes: the size that
    // ends after hExclusiveTrustedPeople is the one every version takes.
    CERT_CHAIN_ENGINE_CONFIG engineConfig = {};
    engineConfig.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE);
    // The engine uses this store; roots is declared before engine, so the engine is released
    // first.
    engineConfig.hExclusiveRoot = roots.get();
    UniqueChainEngine engine;
    if (!api.crypt.CertCreateCertificateChainEngine(&engineConfig, engine.put())) {
      verdict.why = "no certificate chain engine for tls_ca_file (" + ErrorText(GetLastError()) + ")";
      return verdict;
    }
    // CheckChain returns a fresh verdict with an empty how, so the text is saved and put back.
    const std::string how = verdict.how;
    verdict = CheckChain(api, certificate, engine.get(), roots.get(), name, "a CA of tls_ca_file");
    verdict.how = how;
    return verdict;
  }

  const std::string how = verdict.how;
  // A null engine means the system's default one, and with null roots CheckChain leaves out the
  // comparison with a store.
  verdict = CheckChain(api, certificate, nullptr, nullptr, name, "a root this machine trusts");
  verdict.how = how;
  return verdict;
}

}  // namespace mdl32cli
