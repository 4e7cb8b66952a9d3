// Schannel (through SSPI's function table of SECUR32.dll) and the
// certificate functions of CRYPT32.dll, loaded when a tls:// server is first
// used: a scanner without one never loads either, and under Wine each costs
// every start of the scanner time it need not spend.
#pragma once

#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <string>

#include "common/win32/unique_any.h"

namespace mdl32cli {

struct CryptApi {
  decltype(&::CertOpenStore) CertOpenStore;
  decltype(&::CertCloseStore) CertCloseStore;
  decltype(&::CertAddEncodedCertificateToStore) CertAddEncodedCertificateToStore;
  decltype(&::CertFindCertificateInStore) CertFindCertificateInStore;
  decltype(&::CertEnumCertificatesInStore) CertEnumCertificatesInStore;
  decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
  decltype(&::CertCreateCertificateChainEngine) CertCreateCertificateChainEngine;
  decltype(&::CertFreeCertificateChainEngine) CertFreeCertificateChainEngine;
  decltype(&::CertGetCertificateChain) CertGetCertificateChain;
  decltype(&::CertFreeCertificateChain) CertFreeCertificateChain;
  decltype(&::CertVerifyCertificateChainPolicy) CertVerifyCertificateChainPolicy;
  decltype(&::CertNameToStrW) CertNameToStrW;
  decltype(&::CryptHashCertificate2) CryptHashCertificate2;
  decltype(&::CryptEncodeObjectEx) CryptEncodeObjectEx;
  decltype(&::CryptStringToBinaryA) CryptStringToBinaryA;
  decltype(&::CertFindExtension) CertFindExtension;
  decltype(&::CryptDecodeObjectEx) CryptDecodeObjectEx;
  decltype(&::CertGetPublicKeyLength) CertGetPublicKeyLength;
  decltype(&::CertGetNameStringW) CertGetNameStringW;
};

struct SecurityApi {
  const SecurityFunctionTableW* sspi = nullptr;
  CryptApi crypt = {};
};

// The tables, or nullptr when either DLL (from the system folder only)
// cannot be loaded or lacks a function; then `error` says why. Loaded once,
// freed as the process ends.
const SecurityApi* Security(std::string* error = nullptr);

// Owners of what these functions hand out; only made once Security() has
// loaded them, so that their closers can take the table.
inline void CloseStore(HCERTSTORE store) { Security()->crypt.CertCloseStore(store, 0); }
inline void FreeChain(PCCERT_CHAIN_CONTEXT chain) { Security()->crypt.CertFreeCertificateChain(chain); }
inline void FreeChainEngine(HCERTCHAINENGINE engine) { Security()->crypt.CertFreeCertificateChainEngine(engine); }
inline void FreeCertificate(PCCERT_CONTEXT certificate) { Security()->crypt.CertFreeCertificateContext(certificate); }
using UniqueStore = tirvex::win32::UniqueNullable<HCERTSTORE, &CloseStore>;
using UniqueChain = tirvex::win32::UniqueNullable<PCCERT_CHAIN_CONTEXT, &FreeChain>;
using UniqueChainEngine = tirvex::win32::UniqueNullable<HCERTCHAINENGINE, &FreeChainEngine>;
using UniqueCertificate = tirvex::win32::UniqueNullable<PCCERT_CONTEXT, &FreeCertificate>;
// What CryptEncodeObjectEx and CryptDecodeObjectEx allocated.
using UniqueEncoded = tirvex::win32::UniqueNullable<BYTE*, &LocalFree>;

// SSPI's handles, of credentials and of a context: a pair of values, both
// all ones when there is none, closed through a pointer.
template <auto kClose>
struct SecHandleTraits {
  using Type = SecHandle;
  static constexpr Type kNone = {~ULONG_PTR{0}, ~ULONG_PTR{0}};
  static bool IsValid(Type value) { return value.dwLower != kNone.dwLower || value.dwUpper != kNone.dwUpper; }
  static void Close(Type value) { kClose(&value); }
};
inline void FreeCredentials(CredHandle* credentials) { Security()->sspi->FreeCredentialsHandle(credentials); }
inline void DeleteContext(CtxtHandle* context) { Security()->sspi->DeleteSecurityContext(context); }
using UniqueCredentials = tirvex::win32::UniqueAny<SecHandleTraits<&FreeCredentials>>;
using UniqueContext = tirvex::win32::UniqueAny<SecHandleTraits<&DeleteContext>>;

}  // namespace mdl32cli
