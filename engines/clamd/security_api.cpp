#include "engines/clamd/security_api.h"

#include "common/win32/system_message.h"
#include "common/win32/unique_any.h"

namespace mdl32cli {
namespace {

struct Loaded {
  tirvex::win32::UniqueModule secur32, crypt32;
  SecurityApi api;
  bool complete = false;
  std::string error;
};

template <class Function>
bool Find(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

bool LoadSystemDll(const wchar_t* name, const char* shown, tirvex::win32::UniqueModule& module, std::string& error) {
  module.reset(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!module) error = std::string(shown) + " cannot be loaded (" + tirvex::tools::DescribeError(GetLastError()) + ")";
  return static_cast<bool>(module);
}

Loaded Load() {
  Loaded loaded;
  if (!LoadSystemDll(L"secur32.dll", "SECUR32.dll", loaded.secur32, loaded.error) ||
      !LoadSystemDll(L"crypt32.dll", "CRYPT32.dll", loaded.crypt32, loaded.error))
    return loaded;
  INIT_SECURITY_INTERFACE_W init = nullptr;
  if (Find(loaded.secur32.get(), "InitSecurityInterfaceW", init)) loaded.api.sspi = init();
  const HMODULE m = loaded.crypt32.get();
  CryptApi& a = loaded.api.crypt;
  loaded.complete =
      loaded.api.sspi != nullptr && Find(m, "CertOpenStore", a.CertOpenStore) &&
      Find(m, "CertCloseStore", a.CertCloseStore) &&
      Find(m, "CertAddEncodedCertificateToStore", a.CertAddEncodedCertificateToStore) &&
      Find(m, "CertFindCertificateInStore", a.CertFindCertificateInStore) &&
      Find(m, "CertEnumCertificatesInStore", a.CertEnumCertificatesInStore) &&
      Find(m, "CertFreeCertificateContext", a.CertFreeCertificateContext) &&
      Find(m, "CertCreateCertificateChainEngine", a.CertCreateCertificateChainEngine) &&
      Find(m, "CertFreeCertificateChainEngine", a.CertFreeCertificateChainEngine) &&
      Find(m, "CertGetCertificateChain", a.CertGetCertificateChain) &&
      Find(m, "CertFreeCertificateChain", a.CertFreeCertificateChain) &&
      Find(m, "CertVerifyCertificateChainPolicy", a.CertVerifyCertificateChainPolicy) &&
      Find(m, "CertNameToStrW", a.CertNameToStrW) && Find(m, "CryptHashCertificate2", a.CryptHashCertificate2) &&
      Find(m, "CryptEncodeObjectEx", a.CryptEncodeObjectEx) &&
      Find(m, "CryptStringToBinaryA", a.CryptStringToBinaryA);
  if (!loaded.complete) loaded.error = "SECUR32.dll or CRYPT32.dll lacks a function the scanner needs";
  return loaded;
}

}  // namespace

const SecurityApi* Security(std::string* error) {
  static const Loaded loaded = Load();  // once, also when threads ask at the same time
  if (!loaded.complete && error != nullptr) *error = loaded.error;
  return loaded.complete ? &loaded.api : nullptr;
}

}  // namespace mdl32cli
