// Puts a client certificate (a PKCS #12 file without password) into the
// machine's certificate store MY, where the scanner's tls_client_certificate
// looks, or takes it out again: for the scripts that run the scanner against
// a TLS frontend that asks for one.
//   client_certificate.exe add|remove FILE.p12
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/win32/unique_any.h"

namespace {

void CloseStore(HCERTSTORE store) { CertCloseStore(store, 0); }
void FreeCertificate(PCCERT_CONTEXT certificate) { CertFreeCertificateContext(certificate); }
using UniqueStore = tirvex::win32::UniqueNullable<HCERTSTORE, &CloseStore>;
using UniqueCertificate = tirvex::win32::UniqueNullable<PCCERT_CONTEXT, &FreeCertificate>;

int Fail(const char* what) {
  std::fprintf(stderr, "client_certificate: %s (error %lu)\n", what, static_cast<unsigned long>(GetLastError()));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "add" && mode != "remove") {
    std::fprintf(stderr, "usage: client_certificate.exe add|remove FILE.p12\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::string pfx((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (pfx.empty()) return Fail("cannot read the PKCS #12 file");
  CRYPT_DATA_BLOB blob = {static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
  // The key goes into the user's key set even for a machine-store
  // certificate: Schannel under Wine finds it only there, and on Windows a
  // key the certificate's own properties point to serves the same.
  const UniqueStore imported(PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET | CRYPT_EXPORTABLE));
  if (!imported) return Fail("the PKCS #12 file does not import");
  const UniqueCertificate client(CertEnumCertificatesInStore(imported.get(), nullptr));
  if (!client) return Fail("the PKCS #12 file holds no certificate");
  // Written out as the store is closed, for the scanner to see.
  const UniqueStore machine(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY"));
  if (!machine) return Fail("the machine's store MY does not open");
  if (mode == "add") {
    if (!CertAddCertificateContextToStore(machine.get(), client.get(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
      return Fail("the certificate cannot be added to MY");
    return 0;
  }
  const PCCERT_CONTEXT added =
      CertFindCertificateInStore(machine.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, client.get(), nullptr);
  if (added != nullptr && !CertDeleteCertificateFromStore(added))  // frees `added`
    return Fail("the certificate cannot be removed from MY");
  return 0;
}
