/*
 * Binds the SSPI interface and the certificate functions by name at run time into one table that
 * callers reach through Security. Load works in a fixed order: both modules, then the SSPI table,
 * then the CRYPT32 functions. The modules are kept in the same object as the pointers into them,
 * which hold only while those modules stay loaded.
 */
#include "engines/clamd/security_api.h"

#include "engines/clamd/system_library.h"

namespace mdl32cli {
namespace {

using Loaded = LoadedTable<SecurityApi, 2>;

Loaded Load() {
  Loaded loaded;
  tirvex::win32::UniqueModule& secur32 = loaded.modules[0];
  tirvex::win32::UniqueModule& crypt32 = loaded.modules[1];
  if (!LoadSystemLibrary(L"secur32.dll", "SECUR32.dll", secur32, loaded.error) ||
      !LoadSystemLibrary(L"crypt32.dll", "CRYPT32.dll", crypt32, loaded.error))
    return loaded;
  INIT_SECURITY_INTERFACE_W init = nullptr;
  // `sspi` stays null if the export is missing, and init() may itself return null; the first test
  // below covers both.
  if (Bind(secur32.get(), "InitSecurityInterfaceW", init)) loaded.api.sspi = init();
  const HMODULE m = crypt32.get();
  CryptApi& a = loaded.api.crypt;
  // The chain stops at the first failure and leaves the later pointers null, so the table counts
  // only as a whole. A function added to CryptApi needs its Bind here, or its pointer stays null.
  loaded.Bound(
      loaded.api.sspi != nullptr && Bind(m, "CertOpenStore", a.CertOpenStore) &&
      Bind(m, "CertCloseStore", a.CertCloseStore) &&
      Bind(m, "CertAddEncodedCertificateToStore", a.CertAddEncodedCertificateToStore) &&
      Bind(m, "CertFindCertificateInStore", a.CertFindCertificateInStore) &&
      Bind(m, "CertEnumCertificatesInStore", a.CertEnumCertificatesInStore) &&
      Bind(m, "CertFreeCertificateContext", a.CertFreeCertificateContext) &&
      Bind(m, "CertCreateCertificateChainEngine", a.CertCreateCertificateChainEngine) &&
      Bind(m, "CertFreeCertificateChainEngine", a.CertFreeCertificateChainEngine) &&
      Bind(m, "CertGetCertificateChain", a.CertGetCertificateChain) &&
      Bind(m, "CertFreeCertificateChain", a.CertFreeCertificateChain) &&
      Bind(m, "CertVerifyCertificateChainPolicy", a.CertVerifyCertificateChainPolicy) &&
      Bind(m, "CertNameToStrW", a.CertNameToStrW) && Bind(m, "CryptHashCertificate2", a.CryptHashCertificate2) &&
      Bind(m, "CryptEncodeObjectEx", a.CryptEncodeObjectEx) &&
      Bind(m, "CryptStringToBinaryA", a.CryptStringToBinaryA) &&
      Bind(m, "CertFindExtension", a.CertFindExtension) && Bind(m, "CryptDecodeObjectEx", a.CryptDecodeObjectEx) &&
      Bind(m, "CertGetPublicKeyLength", a.CertGetPublicKeyLength) &&
      Bind(m, "CertGetNameStringW", a.CertGetNameStringW),
      "SECUR32.dll or CRYPT32.dll");
  return loaded;
}

}  // namespace

const SecurityApi* Security(std::string* error) { return LoadOnce<Load>(error); }

}  // namespace mdl32cli
