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
};

struct SecurityApi {
  const SecurityFunctionTableW* sspi = nullptr;
  CryptApi crypt = {};
};

// The tables, or nullptr when either DLL (from the system folder only)
// cannot be loaded or lacks a function; then `error` says why. Loaded once,
// freed as the process ends.
const SecurityApi* Security(std::string* error = nullptr);

// Owners of what these functions hand out; only made once Security() has loaded them.
struct StoreTraits {
  using Type = HCERTSTORE;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr; }
  static void Close(Type value) { Security()->crypt.CertCloseStore(value, 0); }
};
struct ChainTraits {
  using Type = PCCERT_CHAIN_CONTEXT;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr; }
  static void Close(Type value) { Security()->crypt.CertFreeCertificateChain(value); }
};
struct ChainEngineTraits {
  using Type = HCERTCHAINENGINE;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr; }
  static void Close(Type value) { Security()->crypt.CertFreeCertificateChainEngine(value); }
};
struct EncodedTraits {  // what CryptEncodeObjectEx allocated
  using Type = BYTE*;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr; }
  static void Close(Type value) { LocalFree(value); }
};
struct CertificateTraits {
  using Type = PCCERT_CONTEXT;
  static constexpr Type kNone = nullptr;
  static bool IsValid(Type value) { return value != nullptr; }
  static void Close(Type value) { Security()->crypt.CertFreeCertificateContext(value); }
};
// SSPI's handles, of credentials and of a context.
struct CredentialsTraits {
  using Type = CredHandle;
  static constexpr Type kNone = {~ULONG_PTR{0}, ~ULONG_PTR{0}};
  static bool IsValid(Type value) { return value.dwLower != kNone.dwLower || value.dwUpper != kNone.dwUpper; }
  static void Close(Type value) { Security()->sspi->FreeCredentialsHandle(&value); }
};
struct ContextTraits {
  using Type = CtxtHandle;
  static constexpr Type kNone = {~ULONG_PTR{0}, ~ULONG_PTR{0}};
  static bool IsValid(Type value) { return value.dwLower != kNone.dwLower || value.dwUpper != kNone.dwUpper; }
  static void Close(Type value) { Security()->sspi->DeleteSecurityContext(&value); }
};
using UniqueStore = tirvex::win32::UniqueAny<StoreTraits>;
using UniqueChain = tirvex::win32::UniqueAny<ChainTraits>;
using UniqueChainEngine = tirvex::win32::UniqueAny<ChainEngineTraits>;
using UniqueEncoded = tirvex::win32::UniqueAny<EncodedTraits>;
using UniqueCertificate = tirvex::win32::UniqueAny<CertificateTraits>;
using UniqueCredentials = tirvex::win32::UniqueAny<CredentialsTraits>;
using UniqueContext = tirvex::win32::UniqueAny<ContextTraits>;


}  // namespace mdl32cli
