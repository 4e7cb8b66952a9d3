/*
 * Decides whether the certificate a TLS server showed may be accepted for a name, and words the
 * reason when it may not. DescribeCertificate comes first and turns the certificate into text,
 * remaining seconds and two hashes; CheckCertificate takes those facts, asks about dates and key
 * length, and then goes one of three ways: pins, the CAs of a file, or the system's roots. The
 * last two meet in CheckChain, which differs for them by chain engine and root store. The helpers
 * that look for a fault return an empty string (or null) for "no fault", so their result can serve
 * as the verdict's reason. Nothing is kept between calls.
 */
#include "engines/clamd/certificate_check.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/win32/system_message.h"

namespace mdl32cli {
namespace {

// The result is pure ASCII: a UTF-16 unit from 0x80 up becomes one '?', so a character outside the
// basic plane gives two. That keeps certificate names printable in messages whatever the code
// page, but different names can come out the same.
std::string Narrow(std::wstring_view wide) {
  std::string text;
  for (wchar_t c : wide) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

// One wchar_t per char without any code page, which is exact for ASCII text only.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Two lower-case digits a byte, the high half first: 0x3A gives "3a". The case matters, since
// CheckCertificate compares pins with this text byte by byte.
std::string Hex(const BYTE* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// An empty string means the hash could not be made, so a caller has to rule that out before
// comparing it with anything.
std::string Sha256(const SecurityApi& api, const BYTE* bytes, DWORD size) {
  BYTE hash[32];
  DWORD hashSize = sizeof hash;
  // hashSize goes in as the room in `hash` and comes back as the length written; anything but 32
  // bytes is not a SHA-256.
  if (!api.crypt.CryptHashCertificate2(L"SHA256", 0, nullptr, bytes, size, hash, &hashSize) || hashSize != 32)
    return std::string();
  return Hex(hash, hashSize);
}

// FILETIME's 100 ns since 1601 as seconds since 1970.
int64_t UnixSeconds(const FILETIME& time) {
  // The division is done unsigned and the subtraction signed, so a date before 1970 comes out
  // negative instead of wrapping. 11644473600 is the 134774 days between the two epochs in
  // seconds: 116444736000000000 ticks give 0.
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

std::string DateText(const FILETIME& time) {
  SYSTEMTIME t;
  if (!FileTimeToSystemTime(&time, &t)) return "an unreadable date";
  char text[32];
  // The usual text, such as "2030-01-02 03:04 UTC", takes 20 characters and a NUL; a five-digit
  // year still fits in the 32 bytes.
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u UTC", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

int64_t NowUnixSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return UnixSeconds(now);
}

std::string ErrorText(DWORD code) { return tirvex::tools::DescribeError(code); }

// Folds only A to Z, whatever the locale, which is how DNS names compare. The sizes are compared
// first, so the loop can index both texts by the length of one.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An identifier that is not in the table comes back in its dotted form, so a message can still say
// which usage it was.
std::string UsageName(const char* oid) {
  static const struct {
    const char* oid;
    const char* name;
  } kNames[] = {
      {szOID_PKIX_KP_SERVER_AUTH, "TLS server"},       {szOID_PKIX_KP_CLIENT_AUTH, "TLS client"},
      {szOID_PKIX_KP_CODE_SIGNING, "code signing"},    {szOID_PKIX_KP_EMAIL_PROTECTION, "e-mail"},
      {szOID_PKIX_KP_TIMESTAMP_SIGNING, "time stamping"}, {"1.3.6.1.5.5.7.3.9", "OCSP signing"},
      {"2.5.29.37.0", "any purpose"},
  };
  for (const auto& each : kNames)
    if (strcmp(oid, each.oid) == 0) return each.name;
  return oid;
}

// Why `certificate` is not for a TLS server, or nothing. With no Extended
// Key Usage at all it is for every use, as Windows takes it; "any purpose"
// alone does not name servers, and is refused.
std::string NotForServers(const SecurityApi& api, PCCERT_CONTEXT certificate) {
  const CERT_INFO& info = *certificate->pCertInfo;
  const PCERT_EXTENSION extension =
      api.crypt.CertFindExtension(szOID_ENHANCED_KEY_USAGE, info.cExtension, info.rgExtension);
  // No extension means no restriction, so the certificate passes here.
  if (extension == nullptr) return std::string();
  UniqueEncoded decoded;
  DWORD size = 0;
  if (!api.crypt.CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, extension->Value.pbData,
                                     extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, decoded.put(), &size))
    return "its certificate's Extended Key Usage cannot be read (" + ErrorText(GetLastError()) + ")";
  // The structure and the strings it points to lie in the one block that `decoded` owns, so
  // `usage` must not be used after `decoded` is gone.
  const auto& usage = *reinterpret_cast<const CERT_ENHKEY_USAGE*>(decoded.get());
  std::string names;
  for (DWORD i = 0; i < usage.cUsageIdentifier; ++i) {
    // One server usage among several is enough; the names gathered so far are then dropped, as
    // they only serve the refusal.
    if (strcmp(usage.rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0) return std::string();
    // Joins the names as a sentence would: three usages give "TLS client, code signing and
    // e-mail". The test for the first entry comes before the one for the last, so a single usage
    // gets no " and " and is closed with " only" below.
    names += (i == 0 ? "" : i + 1 == usage.cUsageIdentifier ? " and " : ", ") +
             UsageName(usage.rgpszUsageIdentifier[i]);
  }
  // An extension that is present but lists nothing is refused, unlike one that is absent.
  if (usage.cUsageIdentifier == 0) names = "empty";
  return "its certificate is not for servers (its Extended Key Usage is " + names +
         (usage.cUsageIdentifier == 1 ? " only)" : ")");
}

// Why the key of `certificate` is too short, or nothing; `ca` names a CA of
// the chain, empty for the server's own.
std::string WeakKey(const SecurityApi& api, PCCERT_CONTEXT certificate, const std::string& ca = std::string()) {
  const CERT_PUBLIC_KEY_INFO& key = certificate->pCertInfo->SubjectPublicKeyInfo;
  const char* algorithm = key.Algorithm.pszObjId;
  const char* name = nullptr;
  DWORD least = 0, bits = 0;
  if (strcmp(algorithm, szOID_ECC_PUBLIC_KEY) == 0) {
    // The point's own length: 04 X Y, or 02/03 X.
    name = "EC";
    least = 256;
    const DWORD size = key.PublicKey.cbData;
    // Worked out for P-256: 65 bytes starting with 04 give (65 - 1) / 2 = 32 bytes, so 256 bits;
    // the compressed form has 33 bytes and gives 256 as well. P-224 has 57 bytes and gives 224,
    // too few. Sizes are rounded up to whole bytes, so P-521 counts as 528. The test on `size`
    // guards the read of the first byte and leaves `bits` at 0 for an empty key.
    if (size > 1) bits = 8 * (key.PublicKey.pbData[0] == 4 ? (size - 1) / 2 : size - 1);
  } else {
    if (strcmp(algorithm, szOID_RSA_RSA) == 0) name = "RSA";
    if (strcmp(algorithm, szOID_X957_DSA) == 0) name = "DSA";
    if (name == nullptr) return std::string();  // what Schannel cannot use it refuses itself
    least = 2048;
    // Returns 0 when the length cannot be told, which is the same mark the EC branch leaves.
    bits = api.crypt.CertGetPublicKeyLength(X509_ASN_ENCODING, const_cast<CERT_PUBLIC_KEY_INFO*>(&key));
  }
  const std::string whose =
      ca.empty() ? "its " + std::string(name) + " key" : "the " + std::string(name) + " key of its CA " + ca;
  // Has to come before the comparison below, which would otherwise report a key of 0 bits.
  if (bits == 0) return whose + " has a length that cannot be read";
  if (bits >= least) return std::string();
  return whose + " has " + std::to_string(bits) + " bits, fewer than " + std::to_string(least);
}

// The hash of a signature algorithm too weak to trust a signature by, or nothing.
const char* WeakHash(const char* algorithm) {
  // These are identifiers of whole signature algorithms, hash and key type together, not of
  // hashes. One that is missing here counts as acceptable to the caller, so a hash that is to be
  // refused needs a row for each key type it is used with.
  static const struct {
    const char* oid;
    const char* hash;
  } kWeak[] = {
      {szOID_RSA_MD5RSA, "MD5"},         {szOID_OIWSEC_md5RSA, "MD5"},       {szOID_RSA_MD2RSA, "MD2"},
      {szOID_RSA_MD4RSA, "MD4"},         {szOID_RSA_SHA1RSA, "SHA-1"},       {szOID_OIWSEC_sha1RSASign, "SHA-1"},
      {szOID_ECDSA_SHA1, "SHA-1"},       {szOID_X957_SHA1DSA, "SHA-1"},      {szOID_OIWSEC_dsaSHA1, "SHA-1"},
  };
  for (const auto& each : kWeak)
    if (strcmp(algorithm, each.oid) == 0) return each.hash;
  return nullptr;
}

std::string NameOf(const SecurityApi& api, const CERT_NAME_BLOB& name) {
  // A longer name is cut to fit, with its NUL; the text is meant for messages, not for comparing.
  // The const_cast is there because the function's parameter is not const, though it only reads
  // the name.
  wchar_t text[512] = L"";
  api.crypt.CertNameToStrW(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&name), CERT_X500_NAME_STR, text,
                           sizeof text / sizeof text[0]);
  return Narrow(text);
}

// The DNS names of its Subject Alternative Name, or its common name when it has none.
std::vector<std::string> DnsNames(const SecurityApi& api, PCCERT_CONTEXT certificate) {
  // Only OneLabelWildcard uses this list, to refuse a certificate. Whether the name matches is
  // settled by the SSL policy in CheckChain, not by these names.
  std::vector<std::string> names;
  const CERT_INFO& info = *certificate->pCertInfo;
  const PCERT_EXTENSION extension =
      api.crypt.CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  UniqueEncoded decoded;
  DWORD size = 0;
  if (extension != nullptr &&
      api.crypt.CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                    extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, decoded.put(), &size)) {
    const auto& alternatives = *reinterpret_cast<const CERT_ALT_NAME_INFO*>(decoded.get());
    for (DWORD i = 0; i < alternatives.cAltEntry; ++i)
      if (alternatives.rgAltEntry[i].dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
        names.push_back(Narrow(alternatives.rgAltEntry[i].pwszDNSName));
  }
  // Reached with an empty list also when the extension cannot be decoded or has no DNS entry, for
  // instance only IP addresses.
  if (names.empty()) {
    wchar_t common[256] = L"";
    // The returned count includes the NUL, so 1 stands for an empty or absent common name.
    if (api.crypt.CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME),
                                     common, sizeof common / sizeof common[0]) > 1)
      names.push_back(Narrow(common));
  }
  return names;
}

// The wildcard name by which alone `certificate` would match `name` while
// it stands directly under one label ("*.example"), or nothing.
std::string OneLabelWildcard(const SecurityApi& api, PCCERT_CONTEXT certificate, const std::string& name) {
  const std::vector<std::string> names = DnsNames(api, certificate);
  // The whole list is searched for the exact name first: a certificate that also has it does not
  // depend on the wildcard, wherever the two stand in the list.
  for (const std::string& each : names)
    if (EqualNoCase(each, name)) return std::string();
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return std::string();
  for (const std::string& each : names) {
    // Three characters are the least for a wildcard with something under it; a bare "*." is passed
    // over.
    if (each.size() < 3 || each.compare(0, 2, "*.") != 0) continue;
    const std::string_view under = std::string_view(each).substr(2);
    // For the name "scan.local" and the entry "*.local", `under` is "local", has no dot and equals
    // what follows the name's first dot, so "*.local" is returned. "*.example.org" has a dot in
    // `under` and is left to the policy.
    if (under.find('.') == std::string_view::npos && EqualNoCase(under, std::string_view(name).substr(dot + 1)))
      return each;
  }
  return std::string();
}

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
  // The size is tested before each read, so `bytes` can pass 1 MiB by less than one buffer. This
  // bounds the memory if the path names something huge; certificates beyond that point are not
  // looked at.
  while (bytes.size() < (1u << 20) && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  // A store in memory, so the CAs of the file are added to none of the system's stores. It goes to
  // the caller through `store`, which has to outlive the chain engine built on it.
  store.reset(api.crypt.CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) {
    why = "no certificate store (" + ErrorText(GetLastError()) + ")";
    return false;
  }
  std::vector<std::string> ders;
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
  // The search goes on one character after the last BEGIN line, so a block that does not decode is
  // skipped and the ones after it are still found. A BEGIN without an END line after it stops the
  // search.
  for (size_t at = bytes.find(kBegin); at != std::string::npos; at = bytes.find(kBegin, at + 1)) {
    const size_t end = bytes.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = bytes.substr(at, end + kEnd.size() - at);
    DWORD size = 0;
    // The first call, without a buffer, only asks for the size needed; the second decodes and sets
    // `size` to the bytes really written, to which the result is then cut.
    if (!api.crypt.CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                        nullptr, &size, nullptr, nullptr))
      continue;
    std::string der(size, '\0');
    if (api.crypt.CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
      ders.push_back(der.substr(0, size));
  }
  // The whole file is tried as one DER certificate only if it has no PEM header of any kind. A PEM
  // file with just a private key, say, therefore ends in "holds no certificate" below.
  if (ders.empty() && bytes.find("-----BEGIN") == std::string::npos) ders.push_back(bytes);  // DER
  size_t added = 0;
  // What does not parse as a certificate is passed over, and one that does is enough. With
  // CERT_STORE_ADD_ALWAYS a duplicate is added again rather than failing.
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

// Compares the encoded bytes, since the same certificate has different contexts in different
// stores. Each enumeration call frees the context passed to it, so only the early return has one
// left to free.
bool InStore(const SecurityApi& api, HCERTSTORE store, PCCERT_CONTEXT wanted) {
  for (PCCERT_CONTEXT each = api.crypt.CertEnumCertificatesInStore(store, nullptr); each != nullptr;
       each = api.crypt.CertEnumCertificatesInStore(store, each)) {
    if (each->cbCertEncoded == wanted->cbCertEncoded &&
        memcmp(each->pbCertEncoded, wanted->pbCertEncoded, each->cbCertEncoded) == 0) {
      api.crypt.CertFreeCertificateContext(each);
      return true;
    }
  }
  return false;
}

// The chain from `certificate` to a root of `engine` (nullptr: the
// system's), built for TLS servers, whole and faultless, its root in `roots`
// when given, every signature below the root by a hash still trusted, every
// CA's key long enough, and the name matched by the SSL policy. A policy
// alone passes a partial chain, so the chain's own status must be clean too.
// The faults a chain engine may find itself (usage, weak signatures) are
// asked here first, so that the reason is the same whether it does or not
// (Wine's crypt32 finds the usage when asked, no weak signature). On Windows
// the chain engine finds both as well, so asking first only fixes the words.
CertificateVerdict CheckChain(const SecurityApi& api, PCCERT_CONTEXT certificate, HCERTCHAINENGINE engine,
                              HCERTSTORE roots, const std::string& name, const std::string& signer) {
  CertificateVerdict verdict;
  CERT_CHAIN_PARA para = {};
  para.cbSize = sizeof para;
  char* serverAuth[] = {const_cast<char*>(szOID_PKIX_KP_SERVER_AUTH)};
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  UniqueChain chain;
  // The certificate's own store is handed over as an additional place to find intermediate CAs;
  // for a certificate from Schannel it holds those the server sent. The null time means now.
  if (!api.crypt.CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr,
                                         chain.put())) {
    verdict.why = "its certificate's chain cannot be built (" + ErrorText(GetLastError()) + ")";
    return verdict;
  }
  const DWORD status = chain.get()->TrustStatus.dwErrorStatus;
  // From here on a refusal is the default: a return below only has to give its reason, and the
  // kind is changed just where another one applies. The failure above returns before this and
  // keeps the kind a new verdict has.
  verdict.kind = CertificateVerdict::Kind::kNotTheServers;
  if (status & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID)) {
    verdict.kind = CertificateVerdict::Kind::kExpired;
    verdict.why = "a certificate in its chain has expired";
    return verdict;
  }
  // The elements run from the server's certificate at 0 up to the root. With no chain or no
  // elements, `root` stays null, which the status test below refuses.
  const CERT_SIMPLE_CHAIN* simple = chain.get()->cChain > 0 ? chain.get()->rgpChain[0] : nullptr;
  const DWORD elements = simple != nullptr ? simple->cElement : 0;
  const PCCERT_CONTEXT root = elements > 0 ? simple->rgpElement[elements - 1]->pCertContext : nullptr;
  // Leaves out the last element, because trust in a root comes from its being in the root store,
  // not from its signature on itself. With three elements, 0 and 1 are looked at. Written as i + 1
  // < elements because elements - 1 would wrap around for an empty chain.
  for (DWORD i = 0; i + 1 < elements; ++i) {
    const PCCERT_CONTEXT each = simple->rgpElement[i]->pCertContext;
    if (const char* hash = WeakHash(each->pCertInfo->SignatureAlgorithm.pszObjId)) {
      const std::string whose =
          i == 0 ? "its certificate" : "the certificate " + NameOf(api, each->pCertInfo->Subject) + " in its chain";
      verdict.why = whose + " is signed with " + hash + ", which is too weak";
      return verdict;
    }
    // The server's own key, element 0, has already been measured by CheckCertificate, which also
    // does so for pinned certificates that do not come here.
    if (i > 0) {
      verdict.why = WeakKey(api, each, NameOf(api, each->pCertInfo->Subject));
      if (!verdict.why.empty()) return verdict;
    }
  }
  verdict.why = NotForServers(api, certificate);
  if (!verdict.why.empty()) return verdict;
  // These two bits are set aside for the next test, since they get wording of their own after it.
  // Any other bit refuses the chain there: an untrusted root, for example, gives "chain status
  // 0x00000020". With `roots` given, the root must also be one of them byte for byte, whatever the
  // engine thought of it.
  constexpr DWORD kAskedHere = CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_HAS_WEAK_SIGNATURE;
  if ((status & ~kAskedHere) != CERT_TRUST_NO_ERROR || root == nullptr ||
      (roots != nullptr && !InStore(api, roots, root))) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    verdict.why = "its certificate is not signed by " + signer + " (chain status " + code + ")";
    return verdict;
  }
  // The server's own certificate has passed NotForServers by now, so this message points to the
  // chain instead.
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) {
    verdict.why = "its certificate is not for servers (by the Extended Key Usage of its chain)";
    return verdict;
  }
  // After the two tests above, only the weak signature bit can still be set: one the engine found
  // and WeakHash did not.
  if (status != CERT_TRUST_NO_ERROR) {
    verdict.why = "its chain holds a signature too weak to trust";
    return verdict;
  }
  // Refused here whether or not the SSL policy below would let such a wildcard match.
  const std::string wildcard = OneLabelWildcard(api, certificate, name);
  if (!wildcard.empty()) {
    verdict.why = "its name " + wildcard + " is a wildcard directly under one label";
    return verdict;
  }
  // `ssl` keeps a plain pointer into this string, so it needs a variable that lives until the
  // policy call is over; a temporary would leave the pointer dangling.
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
  // A false return means that the check could not be carried out. A true one is not yet an
  // acceptance: the answer is in result.dwError, which the switch below reads.
  if (!api.crypt.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &result)) {
    verdict.kind = CertificateVerdict::Kind::kUnusable;
    verdict.why = "its certificate cannot be checked (" + ErrorText(GetLastError()) + ")";
    return verdict;
  }
  // dwError is unsigned while the CERT_E_ constants are negative HRESULTs, hence the cast. S_OK is
  // the only way to kGood in this function.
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
    case CERT_E_WRONG_USAGE:
      verdict.why = "its certificate is not for servers (" + ErrorText(result.dwError) + ")";
      return verdict;
    default:
      verdict.why = "its certificate is not accepted for " + name + " (" + ErrorText(result.dwError) + ")";
      return verdict;
  }
}

}  // namespace

CertificateFacts DescribeCertificate(const SecurityApi& api, PCCERT_CONTEXT certificate) {
  CertificateFacts facts;
  wchar_t subject[512] = L"";
  api.crypt.CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, subject,
                           sizeof subject / sizeof subject[0]);
  facts.subject = Narrow(subject);
  facts.issuer = NameOf(api, certificate->pCertInfo->Issuer);
  facts.expiry = DateText(certificate->pCertInfo->NotAfter);
  // Negative once the certificate has expired, which is what CheckCertificate tests. The figure is
  // as of this call, so the facts should be fresh when they are checked.
  facts.secondsLeft = UnixSeconds(certificate->pCertInfo->NotAfter) - NowUnixSeconds();
  facts.sha256 = Sha256(api, certificate->pbCertEncoded, certificate->cbCertEncoded);
  UniqueEncoded key;
  DWORD keySize = 0;
  // The hash covers the encoded algorithm and key together, not the bare key bits. It stays the
  // same when a certificate is renewed with the same key, so a pin on it outlasts the renewal,
  // unlike one on the whole certificate.
  if (api.crypt.CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                                    &certificate->pCertInfo->SubjectPublicKeyInfo, CRYPT_ENCODE_ALLOC_FLAG, nullptr,
                                    key.put(), &keySize))
    facts.keySha256 = Sha256(api, key.get(), keySize);
  return facts;
}

// `facts` must come from DescribeCertificate for this same certificate, since expiry and pins are
// judged by them alone. The first way that is configured decides: pins before the CA file, the CA
// file before the system's roots. A refusal by one does not fall back to the next.
CertificateVerdict CheckCertificate(const SecurityApi& api, PCCERT_CONTEXT certificate, const CertificateFacts& facts,
                                    const EngineConfig& config, const std::string& name) {
  CertificateVerdict verdict;
  verdict.how = !config.tlsPins.empty()        ? "by tls_pin"
                : !config.tlsCaFile.empty()    ? "by tls_ca_file " + config.tlsCaFile + " and the name " + name
                                               : "by the system's trusted roots and the name " + name;
  // Dates and key length are asked before the ways part, so a matching pin does not excuse an
  // expired certificate or a short key.
  if (facts.secondsLeft < 0) {
    verdict.kind = CertificateVerdict::Kind::kExpired;
    verdict.why = "its certificate expired on " + facts.expiry;
    return verdict;
  }
  if (UnixSeconds(certificate->pCertInfo->NotBefore) > NowUnixSeconds()) {
    verdict.kind = CertificateVerdict::Kind::kNotYetValid;
    verdict.why = "its certificate is valid only from " + DateText(certificate->pCertInfo->NotBefore) +
                  " (is this machine's clock right?)";
    return verdict;
  }

  verdict.why = WeakKey(api, certificate);
  if (!verdict.why.empty()) {
    verdict.kind = CertificateVerdict::Kind::kNotTheServers;
    return verdict;
  }

  // One matching pin is enough, and it may be the hash of the certificate or of its public key.
  // Neither the chain nor `name` plays a part here, so a self-signed certificate can be pinned.
  // The tests for empty keep a hash that could not be made from equalling an empty pin.
  if (!config.tlsPins.empty()) {
    for (const std::string& pin : config.tlsPins) {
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
    // LoadCaFile writes its reason straight into the verdict, whose kind is still the one it was
    // created with.
    if (!LoadCaFile(api, config.tlsCaFile, roots, verdict.why)) return verdict;
    // Only these CAs are roots. The structure has grown since hExclusiveRoot
    // came, and Wine's CRYPT32.dll refuses its later sizes: the size that
    // ends after hExclusiveTrustedPeople is the one every version takes.
    CERT_CHAIN_ENGINE_CONFIG engineConfig = {};
    engineConfig.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE);
    engineConfig.hExclusiveRoot = roots.get();
    // Declared after `roots`, so it is destroyed first and the engine is gone before the store it
    // was built on is closed.
    UniqueChainEngine engine;
    if (!api.crypt.CertCreateCertificateChainEngine(&engineConfig, engine.put())) {
      verdict.why = "no certificate chain engine for tls_ca_file (" + ErrorText(GetLastError()) + ")";
      return verdict;
    }
    // CheckChain returns a new verdict without `how`, so the text is saved before the assignment
    // and put back after it.
    const std::string how = verdict.how;
    verdict = CheckChain(api, certificate, engine.get(), roots.get(), name, "a CA of tls_ca_file");
    verdict.how = how;
    return verdict;
  }

  const std::string how = verdict.how;
  // The null engine stands for the system's default one. Without a root store the byte comparison
  // is skipped, and the chain status alone says whether the root is trusted.
  verdict = CheckChain(api, certificate, nullptr, nullptr, name, "a root this machine trusts");
  verdict.how = how;
  return verdict;
}

}  // namespace mdl32cli
