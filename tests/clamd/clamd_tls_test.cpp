// tls:// servers: clamd inside TLS through real stunnel4 terminators (the tls
// fixture, tools/tls-private) in front of the private clamd, with a CA and
// certificates made for the run: verdicts through TLS, each certificate
// fault refused with its reason and the next server asked (certificates not
// fit for a server among them), nothing of a file in the clear on the wire,
// and what --engine and doctor show.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "engines/builtin/test_file.h"
#include "tests/clamd/clamd_fixture.h"
#include "tests/clamd/fake_server.h"
#include "tests/clamd/pausing_proxy.h"

namespace tirvex::clamd_test {
namespace {

using mdl32cli::TestFileText;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What tools/tls-private made, from the folder TIRVEX_TLS_DIR names.
struct Terminators {
  std::string folder;                // Z:\...\tls
  std::map<std::string, int> ports;  // good, expired, other-name, client-cert, eku-client, ...
  std::string pin, keyPin, clientThumbprint;
  std::map<std::string, std::pair<std::string, std::string>> pins;  // NAME: of the certificate, of its key
};

const Terminators& Tls() {
  static const Terminators tls = [] {
    Terminators t;
    const char* folder = std::getenv("TIRVEX_TLS_DIR");
    t.folder = folder != nullptr ? folder : "";
    std::ifstream ports(t.folder + "\\ports");
    std::string name;
    int port = 0;
    while (ports >> name >> port) t.ports[name] = port;
    std::ifstream(t.folder + "\\pin") >> t.pin;
    std::ifstream(t.folder + "\\key-pin") >> t.keyPin;
    std::ifstream(t.folder + "\\client-thumbprint") >> t.clientThumbprint;
    std::ifstream pins(t.folder + "\\pins");
    std::string certificate, key;
    while (pins >> name >> certificate >> key) t.pins[name] = {certificate, key};
    return t;
  }();
  return tls;
}

std::string TlsServer(int port, const std::string& name = "scan.test") {
  return "tls://" + name + "@127.0.0.1:" + std::to_string(port);
}
std::string TlsServer(const std::string& terminator) { return TlsServer(Tls().ports.at(terminator)); }
std::string CaFile() { return "tls_ca_file = " + Tls().folder + "\\ca.pem\r\n"; }

class ClamdTls : public ClamdTest {
 protected:
  void SetUp() override {
    ClamdTest::SetUp();
    ASSERT_EQ(Tls().ports.size(), 13u) << "no terminators; run under ctest (tls fixture)";
    ASSERT_EQ(Tls().pin.size(), 64u);
  }
};

// Each way of authenticating the server gives clamd's verdicts through TLS.
TEST_F(ClamdTls, EachWayOfCheckingTheServerGivesVerdicts) {
  const struct {
    const char* how;
    std::string terminator, settings;
    std::string shown;  // in --engine's tls line
  } ways[] = {
      {"CA file", "good", CaFile(), "checked by tls_ca_file"},
      {"certificate pin", "good", "tls_pin = " + Tls().pin + "\r\n", "checked by tls_pin, the certificate's SHA-256"},
      {"public key pin", "good", "tls_pin = 00" + Tls().pin.substr(2) + ", " + Tls().keyPin + "\r\n",
       "checked by tls_pin, its public key's SHA-256"},
      // A pin names the very certificate: what it is for is not asked again.
      {"pin of a certificate for TLS clients only", "eku-client",
       "tls_pin = " + Tls().pins.at("eku-client").first + "\r\n", "checked by tls_pin, the certificate's SHA-256"},
  };
  const std::string virus = MakeFile("eicar.com"), sample = MakeFile("clam.exe"), clean = MakeFile("clean.txt");
  const std::string empty = MakeFile("empty.txt");
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    const std::string server = TlsServer(way.terminator);
    const auto& pins = Tls().pins.at(way.terminator);
    WriteIni(ClamdIni(server, way.settings + "max_size = 1M\r\n"));  // the clamd's StreamMaxLength
    EXPECT_EQ(Check(virus), RESULT_VIRUS) << Report();
    EXPECT_TRUE(Holds(Report(), ">>> Virus 'Tirvex.Test.Text")) << Report();
    EXPECT_EQ(Check(sample), RESULT_VIRUS) << Report();
    EXPECT_EQ(Check(clean), RESULT_OK) << Report();
    EXPECT_EQ(Check(empty), RESULT_OK) << Report();
    const Outcome engine = Scanner("--engine");
    EXPECT_EQ(engine.exitCode, 0u) << engine.output;
    EXPECT_TRUE(Holds(engine.output, "\ntls of " + server + ": TLS 1.2, TLS_")) << engine.output;
    EXPECT_TRUE(Holds(engine.output, "certificate CN=scan.test, issued by CN=Tirvex Test CA, expires 20"))
        << engine.output;
    EXPECT_TRUE(Holds(engine.output, "; pins: certificate " + pins.first + ", public key " + pins.second + "; "))
        << engine.output;
    EXPECT_TRUE(Holds(engine.output, way.shown)) << engine.output;
    EXPECT_TRUE(Holds(engine.output, "server " + server + ": ClamAV ")) << engine.output;
  }
}

// A file bigger than a TLS record and than a chunk of clamd's stream.
TEST_F(ClamdTls, ALargeFileGoesWholeThroughTls) {
  WriteIni(ClamdIni(TlsServer("good"), CaFile()));
  const std::string path = Path("large.bin");
  WriteFileBytes(path, NoiseBytes(300 * 1024) + TestFileText() + NoiseBytes(100 * 1024));
  EXPECT_EQ(Check(path), RESULT_VIRUS) << Report();
  WriteFileBytes(path, NoiseBytes(400 * 1024 + 7));
  EXPECT_EQ(Check(path), RESULT_OK) << Report();
}

// Each server that is not the one the settings trust: no verdict from it,
// its reason, and the next server gives the verdict.
TEST_F(ClamdTls, EachCertificateFaultIsRefusedWithItsReasonAndTheNextServerAsked) {
  const struct {
    const char* fault;
    std::string server, settings, reason, kind;
  } faults[] = {
      {"wrong pin", TlsServer("good"), "tls_pin = " + std::string(64, 'a') + "\r\n",
       "its certificate matches no tls_pin (its SHA-256 is " + Tls().pin, "certificate"},
      {"expired", TlsServer("expired"), CaFile(), "its certificate expired on 2020-02-01", "certificate-expired"},
      {"another name", TlsServer("other-name"), CaFile(), "its certificate is for another name than scan.test",
       "certificate"},
      {"unknown CA for the system", TlsServer("good"), "",
       "its certificate is not signed by a root this machine trusts", "certificate"},
      {"plain clamd", TlsServer(std::stoi(ClamdServer().substr(ClamdServer().rfind(':') + 1))), CaFile(),
       "no TLS handshake", "tls"},
      {"not valid yet", TlsServer("not-yet-valid"), CaFile(), "its certificate is valid only from 20",
       "certificate-not-yet-valid"},
      // Certificates not fit for a server, each by its rule:
      {"for TLS clients only", TlsServer("eku-client"), CaFile(),
       "its certificate is not for servers (its Extended Key Usage is TLS client only)", "certificate"},
      {"for code signing only", TlsServer("eku-codesign"), CaFile(),
       "its certificate is not for servers (its Extended Key Usage is code signing only)", "certificate"},
      {"signed with MD5", TlsServer("md5"), CaFile(), "its certificate is signed with MD5, which is too weak",
       "certificate"},
      {"signed with SHA-1", TlsServer("sha1"), CaFile(), "its certificate is signed with SHA-1, which is too weak",
       "certificate"},
      {"a 1024-bit RSA key", TlsServer("rsa1024"), CaFile(), "its RSA key has 1024 bits, fewer than 2048",
       "certificate"},
      {"a 1024-bit RSA key, pinned", TlsServer("rsa1024"), "tls_pin = " + Tls().pins.at("rsa1024").second + "\r\n",
       "its RSA key has 1024 bits, fewer than 2048", "certificate"},
      {"a wildcard under one label", TlsServer(Tls().ports.at("wildcard"), "x.test"), CaFile(),
       "its name *.test is a wildcard directly under one label", "certificate"},
      {"a 1024-bit DHE group", TlsServer("dhe1024"), CaFile(),
       "it agreed a Diffie-Hellman key exchange (DHE) with a group of 1024 bits, fewer than 2048", "tls"},
      {"TLS 1.3 alone", TlsServer("tls13"), CaFile(),
       "no TLS handshake: the handshake failed (SEC_E_INTERNAL_ERROR, 0x80090304): it refused TLS 1.2 (its alert "
       "protocol_version)",
       "tls"},
  };
  const std::string virus = MakeFile("eicar.com"), clean = MakeFile("clean.txt");
  for (const auto& c : faults) {
    SCOPED_TRACE(c.fault);
    const std::string more = c.settings + "retry_after = 0\r\n";
    WriteIni(ClamdIni(c.server, more));
    EXPECT_EQ(Check(virus), RESULT_FAILED) << Report();
    EXPECT_TRUE(Holds(Report(), "no clamd server gave a verdict (" + c.server + ": " + c.reason)) << Report();

    WriteIni(ClamdIni(c.server + ", " + ClamdServer(), more));
    EXPECT_EQ(Check(virus), RESULT_VIRUS) << Report();
    EXPECT_EQ(Check(clean), RESULT_OK) << Report();
    const Outcome engine = Scanner("--engine");
    EXPECT_TRUE(Holds(engine.output, "Could not reach clamd at " + c.server + ": " + c.reason)) << engine.output;
    EXPECT_TRUE(Holds(engine.output, "[" + c.kind + "]")) << engine.output;
    EXPECT_FALSE(Holds(engine.output, "tls_client_certificate")) << "none was asked for\n" << engine.output;
  }
}

// Every byte between the scanner and the terminator passes a relay that
// keeps them: a check's file is in none of them, in whole or in part.
TEST_F(ClamdTls, NoByteOfAFileCrossesInTheClear) {
  PausingProxy relay(Tls().ports.at("good"), ~size_t{0}, [](int) {});
  WriteIni(ClamdIni(TlsServer(relay.port()), CaFile()));
  const std::string virus = MakeFile("eicar.com");
  const std::string cleanText(4000, 'x');
  const std::string clean = Path("text.txt");
  WriteFileBytes(clean, "The quick brown fox jumps over the lazy dog. " + cleanText);
  EXPECT_EQ(Check(virus), RESULT_VIRUS) << Report();
  EXPECT_EQ(Check(clean), RESULT_OK) << Report();
  const std::string wire = relay.relayed();
  EXPECT_EQ(relay.connections(), 2);
  EXPECT_GT(wire.size(), 4000u + TestFileText().size());
  const std::string text = TestFileText();
  for (size_t at = 0; at + 8 <= text.size(); at += 4)
    EXPECT_FALSE(Holds(wire, text.substr(at, 8))) << "the test file's bytes " << at << "..." << at + 8;
  EXPECT_FALSE(Holds(wire, "quick brown fox"));
  EXPECT_FALSE(Holds(wire, "xxxxxxxx"));
  EXPECT_FALSE(Holds(wire, "INSTREAM"));
  EXPECT_FALSE(Holds(wire, "stream: "));
}

// A server that takes the connection and never answers the handshake is
// given up within connect_timeout, and the next one asked.
TEST_F(ClamdTls, TheHandshakeEndsWithinConnectTimeout) {
  const FakeServer silent(Fault::kSilent);
  WriteIni(ClamdIni(TlsServer(silent.port()) + ", " + ClamdServer(), "retry_after = 0\r\n"));
  const std::string virus = MakeFile("eicar.com");
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(Check(virus), RESULT_VIRUS) << Report();
  EXPECT_LT(GetTickCount64() - start, 8000u) << "connect_timeout is 2 s";
  const Outcome engine = Scanner("--engine");
  EXPECT_TRUE(Holds(engine.output, TlsServer(silent.port()) + ": no TLS handshake within 2 s (it took the connection "
                                   "but sent no TLS; is it a TLS server?) [tls-timeout]"))
      << engine.output;
}

// A terminator whose stream stops after the handshake: the check ends by
// scan_timeout with no verdict, inside TLS as in the clear.
TEST_F(ClamdTls, TheStreamAndTheReplyEndWithinScanTimeout) {
  PausingProxy stalled(Tls().ports.at("good"), 4000, [](int) { Sleep(6000); });
  WriteIni(ClamdIni(TlsServer(stalled.port()), CaFile() + "retry_after = 0\r\nretries = 0\r\n", 3));
  const std::string path = Path("large.bin");
  WriteFileBytes(path, NoiseBytes(200 * 1024));
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(Check(path), RESULT_FAILED) << Report();
  EXPECT_LT(GetTickCount64() - start, 5800u) << "scan_timeout is 3 s";
  EXPECT_TRUE(Holds(Report(), "in time") || Holds(Report(), "within 3 s")) << Report();
}

// doctor: a certificate near its end is a note, an expired one a problem with
// its remedy. A certificate refused never reads as fine, nor is it to be
// renewed; one not valid yet and a TLS port named without tls:// have their
// own remedies.
TEST_F(ClamdTls, DoctorNotesACertificateNearItsEndAndFindsAnExpiredOne) {
  const std::string plain = "127.0.0.1:" + std::to_string(Tls().ports.at("good"));
  WriteIni(ClamdIni(TlsServer("good") + ", " + TlsServer("expired") + ", " + TlsServer("other-name") + ", " +
                        TlsServer("not-yet-valid") + ", " + plain,
                    CaFile()));
  const Outcome doctor = Host("doctor");
  std::string note;
  std::map<std::string, std::string> problems;
  for (const std::string& line : Lines(doctor.output)) {
    if (Holds(line, "note: ") && Holds(line, TlsServer("good")) && Holds(line, "expires in 19 days")) note = line;
    for (const std::string& server : {TlsServer("expired"), TlsServer("other-name"), TlsServer("not-yet-valid"), plain})
      if (Holds(line, "problem: ") && Holds(line, server + ":")) problems[server] = line;
    for (const char* refused : {"expired", "other-name", "not-yet-valid"}) {
      EXPECT_FALSE(Holds(line, "ok: ") && Holds(line, "tls of " + TlsServer(refused))) << line;
      EXPECT_FALSE(Holds(line, "renew it") && Holds(line, TlsServer(refused))) << line;
    }
  }
  EXPECT_NE(note, "") << doctor.output;
  EXPECT_TRUE(Holds(problems[TlsServer("expired")], "its certificate expired on 2020-02-01")) << doctor.output;
  EXPECT_TRUE(Holds(problems[TlsServer("expired")], "renew the certificate")) << doctor.output;
  EXPECT_TRUE(Holds(problems[TlsServer("other-name")], "find out what before trusting it")) << doctor.output;
  EXPECT_TRUE(Holds(problems[TlsServer("not-yet-valid")], "valid only from a later date")) << doctor.output;
  EXPECT_FALSE(Holds(problems[TlsServer("not-yet-valid")], "expired")) << doctor.output;
  EXPECT_TRUE(Holds(problems[plain], "it speaks TLS: name it tls://" + plain)) << doctor.output;
  EXPECT_TRUE(Holds(problems[plain], "write the server as tls://NAME@HOST:PORT")) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "ok: the scanner says: tls of " + TlsServer("good") + ": TLS 1.2")) << doctor.output;
  EXPECT_TRUE(Holds(doctor.output, "tls of " + TlsServer("other-name") + ": TLS 1.2")) << doctor.output;
}

// A terminator that admits only hosts with a certificate of its CA: refused
// without one, served with one of the machine's store.
TEST_F(ClamdTls, AClientCertificateOfTheMachineStoreIsShownWhereOneIsWanted) {
  ASSERT_EQ(Tls().clientThumbprint.size(), 40u);
  std::string pfx = ReadFileBytes(Tls().folder + "\\client.p12");
  CRYPT_DATA_BLOB blob = {static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
  // Wine's Schannel finds the key of a machine-store certificate only in the user's key set (imported with
  // CRYPT_MACHINE_KEYSET it refuses the credentials, 0x8009030D).
  const HCERTSTORE imported = PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET | CRYPT_EXPORTABLE);
  ASSERT_NE(imported, nullptr) << GetLastError();
  const PCCERT_CONTEXT client = CertEnumCertificatesInStore(imported, nullptr);
  ASSERT_NE(client, nullptr);
  // The store is written out as it is closed, for the scanner to see.
  const auto machineStore = [] {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY");
  };
  HCERTSTORE machine = machineStore();
  ASSERT_NE(machine, nullptr) << GetLastError();
  EXPECT_TRUE(CertAddCertificateContextToStore(machine, client, CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
      << GetLastError();
  CertCloseStore(machine, 0);

  const std::string virus = MakeFile("eicar.com"), clean = MakeFile("clean.txt");
  const std::string more = CaFile() + "retry_after = 0\r\n";
  WriteIni(ClamdIni(TlsServer("client-cert"), more));
  EXPECT_EQ(Check(virus), RESULT_FAILED) << Report();
  EXPECT_TRUE(Holds(Report(), "no TLS handshake")) << Report();
  EXPECT_TRUE(Holds(Report(), "tls_client_certificate")) << Report();
  WriteIni(ClamdIni(TlsServer("client-cert"), more + "tls_client_certificate = " + Tls().clientThumbprint + "\r\n"));
  EXPECT_EQ(Check(virus), RESULT_VIRUS) << Report();
  EXPECT_EQ(Check(clean), RESULT_OK) << Report();
  WriteIni(ClamdIni(TlsServer("client-cert"), more + "tls_client_certificate = " + std::string(40, '0') + "\r\n"));
  EXPECT_EQ(Check(virus), RESULT_FAILED) << Report();
  EXPECT_TRUE(Holds(Report(), "is not in the machine's certificate store MY")) << Report();

  machine = machineStore();
  const PCCERT_CONTEXT added = CertFindCertificateInStore(machine, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, client,
                                                          nullptr);
  if (added != nullptr) CertDeleteCertificateFromStore(added);  // frees `added`
  CertCloseStore(machine, 0);
  CertFreeCertificateContext(client);
  CertCloseStore(imported, 0);
}

}  // namespace
}  // namespace tirvex::clamd_test
