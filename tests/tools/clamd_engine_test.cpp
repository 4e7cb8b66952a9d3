// The mdl32cli scanner's clamd engine against a small scripted server on
// 127.0.0.1: how the file is framed, what each reply becomes, failover, and
// "--engine". (A real clamd answers the same way; the replies here are the
// ones it gives.)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/scanner_run.h"
#include "common/win32/unique_any.h"
#include "tests/support/unique_socket.h"
#include "engines/builtin/test_file.h"
#include "engines/clamd/clamd_protocol.h"

namespace tirvex::tools_test {
namespace {

using mdl32cli::TestFileText;

// Listens on a free port of 127.0.0.1 and serves each connection by its
// script until it is destroyed. Every wait is bounded.
class FakeClamd {
 public:
  enum class Script {
    kReplyAfterStream,  // read the whole stream, then reply
    kReplyAtOnce,       // reply right after the command, then wait for the client to go
    kCloseAtOnce,       // close right after the command: no reply
  };

  FakeClamd(std::string reply, Script script = Script::kReplyAfterStream)
      : reply_(std::move(reply)), script_(script) {
    listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    EXPECT_EQ(bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_.get(), 4), 0);
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeClamd() {
    stop_ = true;
    thread_.join();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  // What the last INSTREAM carried.
  std::string command() const { return command_; }
  const std::string& payload() const { return payload_; }
  const std::vector<uint32_t>& chunks() const { return chunks_; }  // their lengths, the final 0 too

 private:
  void Serve() {
    while (!stop_) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(listener_.get(), &ready);
      timeval tick = {0, 50 * 1000};
      if (select(0, &ready, nullptr, nullptr, &tick) != 1) continue;
      const test_support::UniqueSocket client(accept(listener_.get(), nullptr, nullptr));
      if (!client) continue;
      ++connections_;
      const DWORD timeoutMs = 10000;
      setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
      Handle(client.get());
    }
  }

  bool ReadExactly(SOCKET client, char* into, size_t count) {
    while (count > 0) {
      const int got = recv(client, into, static_cast<int>(count), 0);
      if (got <= 0) return false;
      into += got;
      count -= static_cast<size_t>(got);
    }
    return true;
  }

  void Reply(SOCKET client) { send(client, reply_.c_str(), static_cast<int>(reply_.size() + 1), 0); }

  void Handle(SOCKET client) {
    // A 'z' command counts only with the NUL that ends it, as clamd reads it.
    std::string command;
    char c = 'z';
    while (command.size() < 64 && ReadExactly(client, &c, 1) && c != '\0') command += c;
    command_ = c == '\0' ? command : command + " (not ended by a NUL)";
    if (c != '\0') return;
    if (command != "zINSTREAM") {
      Reply(client);
      return;
    }
    if (script_ == Script::kCloseAtOnce) return;
    if (script_ == Script::kReplyAtOnce) {
      Reply(client);
      char sink[4096];
      while (recv(client, sink, sizeof sink, 0) > 0) {
      }
      return;
    }
    payload_.clear();
    chunks_.clear();
    for (;;) {
      unsigned char length[4];
      if (!ReadExactly(client, reinterpret_cast<char*>(length), 4)) return;
      const uint32_t size = (uint32_t{length[0]} << 24) | (length[1] << 16) | (length[2] << 8) | length[3];
      chunks_.push_back(size);
      if (size == 0 || size > 1 << 20) break;
      const size_t at = payload_.size();
      payload_.resize(at + size);
      if (!ReadExactly(client, payload_.data() + at, size)) return;
    }
    Reply(client);
  }

  const std::string reply_;
  const Script script_;
  test_support::UniqueSocket listener_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::string command_, payload_;
  std::vector<uint32_t> chunks_;
};

// A port of 127.0.0.1 on which nothing listens.
std::string ClosedAddress() {
  const test_support::UniqueSocket probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class ClamdEngineTest : public Mdl32cliTest {
 protected:
  static void SetUpTestSuite() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  static void TearDownTestSuite() { WSACleanup(); }

  std::string ScannerFor(const std::string& servers, const std::string& more = "") {
    return ScannerCopy({{"mdl32cli.ini", "[engine]\r\nkind = clamd\r\nservers = " + servers +
                                             "\r\nscan_timeout = 20\r\n" + more}});
  }
};

// Large chunks keep a large file's system calls few; the end follows the
// last byte the file's size promised, in the same send.
TEST_F(ClamdEngineTest, SendsTheFileInChunksOfAtMostOneMiB) {
  constexpr uint32_t kChunk = mdl32cli::kStreamChunkSize;
  static_assert(kChunk == 1024 * 1024, "the name says how large");
  for (const size_t size : {size_t{0}, size_t{10}, size_t{kChunk}, size_t{2 * kChunk + 1}}) {
    const FakeClamd clamd("stream: OK");
    std::string content;
    for (int i = 0; content.size() < size; ++i) content += std::to_string(i) + ",";
    content.resize(size);
    WriteFileBytes(Path("sample.bin"), content);
    const Run run = Scan(kCheckOptions, "sample.bin", ScannerFor(clamd.address()));
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kClean) << size << ": " << run.report;
    EXPECT_EQ(clamd.command(), "zINSTREAM");
    EXPECT_TRUE(clamd.payload() == content) << size;
    ASSERT_FALSE(clamd.chunks().empty());
    EXPECT_EQ(clamd.chunks().back(), 0u);
    EXPECT_EQ(clamd.chunks().size(), (size + kChunk - 1) / kChunk + 1) << size;
    for (uint32_t chunk : clamd.chunks()) EXPECT_LE(chunk, kChunk);
  }
}

// A reply of clamd to a stream, and what the scanner's report makes of it.
struct ClamdReply {
  const char* name;
  const char* reply;
  tirvex::Verdict verdict;
  const char* line;
};
void PrintTo(const ClamdReply& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class ClamdReplyTest : public ClamdEngineTest, public ::testing::WithParamInterface<ClamdReply> {};

TEST_P(ClamdReplyTest, EachReplyBecomesItsReportLine) {
  const ClamdReply& c = GetParam();
  WriteFileBytes(Path("sample.bin"), "some bytes");
  const FakeClamd clamd(c.reply);
  const Run run = Scan(kCheckOptions, "sample.bin", ScannerFor(clamd.address()));
  EXPECT_EQ(ReportVerdict(run.report), c.verdict) << run.report;
  EXPECT_TRUE(HasLine(run.report, c.line)) << run.report;
  EXPECT_EQ(run.exitCode, c.verdict == tirvex::Verdict::kClean ? 0u : c.verdict == tirvex::Verdict::kVirus ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    ClamdEngine, ClamdReplyTest,
    ::testing::Values(
        ClamdReply{"ok", "stream: OK", tirvex::Verdict::kClean, "1 file(s) swept in"},
        ClamdReply{"found", "stream: Win.Test.EICAR_HDB-1 FOUND", tirvex::Verdict::kVirus,
                   ">>> Virus 'Win.Test.EICAR_HDB-1' found in file sample.bin"},
        ClamdReply{"encrypted", "stream: Heuristics.Encrypted.Zip FOUND", tirvex::Verdict::kNone,
                   "Could not scan sample.bin completely: Heuristics.Encrypted.Zip"},
        ClamdReply{"limits_exceeded", "stream: Heuristics.Limits.Exceeded.MaxFileSize FOUND", tirvex::Verdict::kNone,
                   "Could not scan sample.bin completely: Heuristics.Limits.Exceeded.MaxFileSize"},
        ClamdReply{"error", "INSTREAM size limit exceeded. ERROR", tirvex::Verdict::kNone,
                   "it answered 'INSTREAM size limit exceeded. ERROR': its StreamMaxLength is below this file's 10 "
                   "bytes)"},
        ClamdReply{"ok_with_a_dot", "stream: OK.", tirvex::Verdict::kNone,
                   "answered 'stream: OK.', which is no verdict"},
        ClamdReply{"unknown_command", "UNKNOWN COMMAND", tirvex::Verdict::kNone, "which is no verdict"},
        // An engine's name cannot forge a clean or failure line.
        ClamdReply{"name_with_the_clean_words", "stream: Bad.1 file(s) swept in 0 seconds FOUND",
                   tirvex::Verdict::kVirus, "Bad.1 file(s) swept?in 0 seconds"},
        ClamdReply{"name_with_a_line_break", "stream: x\r\nswept in FOUND", tirvex::Verdict::kVirus,
                   "x??swept?in"}),
    CaseName());

// An OK before the whole file was sent cannot speak for the whole file.
TEST_F(ClamdEngineTest, AnOkBeforeTheWholeFileIsNoVerdict) {
  const FakeClamd clamd("stream: OK", FakeClamd::Script::kReplyAtOnce);
  WriteFileBytes(Path("large.bin"), std::string(16 << 20, 'x'));
  const Run run = Scan(kCheckOptions, "large.bin", ScannerFor(clamd.address(), "max_size = 1G\r\n"));
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, "answered 'stream: OK' before the whole file was sent")) << run.report;
}

TEST_F(ClamdEngineTest, TransportFailuresMoveOnAndAReplyIsFinal) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  const std::string refused = ClosedAddress();
  {  // refused, then cut off without a reply, then a verdict
    const FakeClamd cut("", FakeClamd::Script::kCloseAtOnce);
    const FakeClamd good("stream: Eicar-Signature FOUND");
    const Run run = Scan(kCheckOptions, "eicar.com", ScannerFor(refused + ", " + cut.address() + "," + good.address()));
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << run.report;
    EXPECT_TRUE(HasLine(run.report, ">>> Virus 'Eicar-Signature' found in file eicar.com")) << run.report;
    EXPECT_EQ(cut.connections(), 2);  // closed before any reply: asked once more (retries = 1)
    EXPECT_TRUE(good.payload() == TestFileText());  // sent again from its start
  }
  {  // a reply that is no verdict is not taken to the next server
    const FakeClamd odd("PONG");
    const FakeClamd good("stream: OK");
    const Run run = Scan(kCheckOptions, "eicar.com", ScannerFor(odd.address() + "," + good.address()));
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
    EXPECT_EQ(good.connections(), 0);
  }
  {  // a reply too long for clamd's is a reply all the same: no verdict, and final
    const FakeClamd chatty("stream: " + std::string(5000, 'A') + " FOUND");
    const FakeClamd good("stream: OK");
    const Run run = Scan(kCheckOptions, "eicar.com", ScannerFor(chatty.address() + "," + good.address()));
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
    EXPECT_TRUE(HasLine(run.report, chatty.address() + ": it answered ")) << run.report;
    EXPECT_TRUE(HasLine(run.report, " bytes without ending its reply)")) << run.report;
    EXPECT_EQ(good.connections(), 0);
  }
  {  // nobody there: each server and why
    const Run run = Scan(kCheckOptions, "eicar.com", ScannerFor(refused + ",[::1]:1,no-such-host.invalid:3310"));
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
    EXPECT_TRUE(HasLine(run.report, "Could not scan eicar.com: no clamd server gave a verdict (" + refused +
                                        ": connection refused")) << run.report;
    EXPECT_TRUE(HasLine(run.report, "no-such-host.invalid:3310: the host cannot be found")) << run.report;
  }
}

TEST_F(ClamdEngineTest, LargerThanMaxSizeIsNeverSent) {
  const FakeClamd clamd("stream: OK");
  WriteFileBytes(Path("big.bin"), std::string(2049, 'x'));
  const Run run = Scan(kCheckOptions, "big.bin", ScannerFor(clamd.address(), "max_size = 2K\r\n"));
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, "Could not scan big.bin: 2049 bytes, more than max_size")) << run.report;
  EXPECT_EQ(clamd.connections(), 0);
}

TEST_F(ClamdEngineTest, CureIsNeverClaimed) {
  const FakeClamd clamd("stream: Eicar-Signature FOUND");
  WriteFileBytes(Path("eicar.com"), TestFileText());
  const Run run = Scan(kCureOptions, "eicar.com", ScannerFor(clamd.address()));
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kVirus) << run.report;
  EXPECT_TRUE(HasLine(run.report, "Could not cure eicar.com: the engine cannot remove viruses")) << run.report;
  EXPECT_EQ(ReadFileBytes(Path("eicar.com")), TestFileText());
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"eicar.com", "scanner1", "tirvex.log"}));

  // hxphost says why, beside what the re-check found.
  SetInstallFolder(ScannerFor(clamd.address()));
  const Outcome cure = Host("cure eicar.com");
  EXPECT_EQ(cure.exitCode, 1u) << cure.output;
  EXPECT_EQ(Lines(cure.output).front(),
            "eicar.com: RESULT_NOT_CURED (-2) still infected: Eicar-Signature; the cure run: Could not cure "
            "eicar.com: the engine cannot remove viruses");
  EXPECT_EQ(ReadFileBytes(Path("eicar.com")), TestFileText());
}

TEST_F(ClamdEngineTest, EngineOptionAsksEachServer) {
  const FakeClamd clamd("ClamAV 1.4.6/27000/Fri Dec 18 09:00:00 2026");
  const std::string refused = ClosedAddress();
  const std::string scanner = ScannerFor(refused + "," + clamd.address());
  Outcome outcome = RunProgram(scanner + "\\mdl32cli.exe", "mdl32cli.exe --engine", work_);
  // It answers VERSION's answer to a stream too: the first detection proof,
  // the test text alone, gets no verdict, and no other proof is sent.
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  EXPECT_EQ(clamd.connections(), 2);
  EXPECT_EQ(clamd.command(), "zINSTREAM");
  EXPECT_EQ(clamd.payload(), TestFileText());
  EXPECT_TRUE(HasLine(outcome.output, "Could not rely on clamd at " + clamd.address() +
                                          ": it answers VERSION but gives no verdict for the test text (it answers "
                                          "'ClamAV 1.4.6/27000/Fri Dec 18 09:00:00 2026') [no-scan]"))
      << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "engine: clamd, servers " + refused + ", " + clamd.address()))
      << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "Could not reach clamd at " + refused + ": connection refused"))
      << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "(error 10061) [refused]")) << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "note: max_size is 26214400 bytes: it must not exceed StreamMaxLength"))
      << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "server " + clamd.address() + ": ClamAV 1.4.6/27000/")) << outcome.output;

  outcome = RunProgram(ScannerFor(refused) + "\\mdl32cli.exe", "--engine", work_);
  EXPECT_EQ(outcome.exitCode, 2u) << outcome.output;
  // The demo engine serves, and says that it protects nothing.
  outcome = RunProgram(DemoScannerFolder() + "\\mdl32cli.exe", "--engine", work_);
  EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "engine: builtin, the test file and 1 signature(s) of")) << outcome.output;
  EXPECT_TRUE(HasLine(outcome.output, "Could not find real viruses: kind = builtin in mdl32cli.ini sets the demo "
                                      "engine, which knows only the test file and signatures.txt and protects "
                                      "nothing [demo-engine]")) << outcome.output;
}

// Without mdl32cli.ini no engine serves, however near a file's name comes:
// every check gives no verdict, and says where the file goes and what it
// holds. The example that ships beside the scanner is no near miss, nor is a
// folder.
TEST_F(ClamdEngineTest, WithoutSettingsNoEngineServes) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  const std::string example = ReadFileBytes(ShippedScannerFolder() + "\\mdl32cli.ini.example");
  const std::string demo = kDemoEngineSettings;
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    const char* folder;  // made beside them too
    std::string beside;  // what the line says is beside the missing file
    const char* literal = nullptr;  // made beside them by its literal \\?\ name, which keeps trailing dots and blanks
  } cases[] = {
      {{}, nullptr, ""},
      {{{"mdl32cli.ini.example", example}}, "mdl32cli.ini.d", ""},
      {{{"mdl32cli.ini.txt", demo}, {"mdl32cli.ini.example", example}}, nullptr,
       " (beside it is mdl32cli.ini.txt, which is not read: rename it to mdl32cli.ini)"},
      {{{"mdl32cli.ini.ini", demo}, {"mdl32cli.txt", demo}}, nullptr,
       " (beside it are mdl32cli.ini.ini and mdl32cli.txt, which are not read: rename the right one to mdl32cli.ini)"},
      {{{"mdl32cli.in", demo}, {"mdl32cli .ini", demo}, {"mdl32cl.ini.example", demo}}, nullptr,
       " (beside it are mdl32cli .ini and mdl32cli.in, which are not read: rename the right one to mdl32cli.ini)"},
      {{{"mdl32cli.ini.old-20270105-093012", demo}}, nullptr,
       " (beside it is mdl32cli.ini., which is not read: rename it to mdl32cli.ini)", "mdl32cli.ini."},
      {{}, nullptr, " (beside it is mdl32cli.ini , which is not read: rename it to mdl32cli.ini)", "mdl32cli.ini "},
  };
  for (const auto& c : cases) {
    const std::string scanner = ScannerCopy(c.files);
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryA((scanner + "\\" + c.folder).c_str(), nullptr));
    }
    if (c.literal) {
      const tirvex::win32::UniqueHandle file(CreateFileA(("\\\\?\\" + scanner + "\\" + c.literal).c_str(),
                                                         GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
      ASSERT_TRUE(file) << c.literal;
    }
    const std::string line = "Could not use mdl32cli.ini: there is no " + scanner + "\\mdl32cli.ini" + c.beside +
                             ", so no engine is set up: write into it the lines [engine], kind = clamd and servers = "
                             "HOST:PORT (your clamd servers, separated by commas), or [engine] and kind = builtin for "
                             "the demo engine, which protects nothing (mdl32cli.ini.example beside it shows every key)";
    const Run run = Scan(kCheckOptions, "eicar.com", scanner);
    EXPECT_EQ(run.exitCode, 2u) << run.report;
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
    EXPECT_TRUE(HasLine(run.report, line)) << run.report;
    const Outcome engine = RunProgram(scanner + "\\mdl32cli.exe", "--engine", work_);
    EXPECT_EQ(engine.exitCode, 2u) << engine.output;
    EXPECT_TRUE(HasLine(engine.output, line + " [no-settings]")) << engine.output;
  }
}

// The example, copied as it is, names clamd: an administrator who edits only
// its servers gets clamd, never the demo engine.
TEST_F(ClamdEngineTest, TheExampleSettingsNameClamd) {
  const std::string example = ReadFileBytes(ShippedScannerFolder() + "\\mdl32cli.ini.example");
  ASSERT_FALSE(example.empty());
  const Outcome outcome =
      RunProgram(ScannerCopy({{"mdl32cli.ini", example}}) + "\\mdl32cli.exe", "--engine", work_);
  EXPECT_TRUE(HasLine(outcome.output, "engine: clamd, servers 127.0.0.1:3310; connect_timeout 5 s")) << outcome.output;
  EXPECT_FALSE(HasLine(outcome.output, "[demo-engine]")) << outcome.output;
}

// A settings file the scanner cannot use, and the line its report gives.
struct BrokenSettings {
  const char* name;
  const char* ini;
  const char* line;
};
void PrintTo(const BrokenSettings& c, std::ostream* out) { *out << c.name; }  // the case name in messages

class BrokenSettingsTest : public ClamdEngineTest, public ::testing::WithParamInterface<BrokenSettings> {};

// Whatever is wrong with the settings, every check says so and gives no verdict.
TEST_P(BrokenSettingsTest, BrokenSettingsFailEveryCheck) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  const Run run = Scan(kCheckOptions, "eicar.com", ScannerCopy({{"mdl32cli.ini", GetParam().ini}}));
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, GetParam().line)) << run.report;
}

INSTANTIATE_TEST_SUITE_P(
    ClamdEngine, BrokenSettingsTest,
    ::testing::Values(
        BrokenSettings{"clamd_without_servers", "[engine]\r\nkind = clamd\r\n",
                       "Could not use mdl32cli.ini: line 2: kind = clamd needs servers"},
        BrokenSettings{"size_that_is_no_size", "[engine]\nkind = builtin ; fine\nmax_size = lots\n",
                       "Could not use mdl32cli.ini: line 3: 'lots' is not a size"},
        BrokenSettings{"unknown_key", "[engine]\nColud not = 1\n",
                       "Could not use mdl32cli.ini: line 2: unknown key 'Colud not'"},
        BrokenSettings{"key_with_the_virus_marker", "[engine]\nx >>> Virus y = 1\n",
                       "Could not use mdl32cli.ini: line 2: unknown key 'x >>>?Virus y'"},
        // A file that exists but names no engine (empty, cut short by an
        // editor, kind commented out) never means the demo engine.
        BrokenSettings{"empty_file", "", "Could not use mdl32cli.ini: it sets no kind: add kind = clamd"},
        BrokenSettings{"only_the_section", "[engine]\r\n", "Could not use mdl32cli.ini: it sets no kind"},
        BrokenSettings{"kind_commented_out", "[engine]\r\n; kind = clamd\r\nservers = 127.0.0.1:3310\r\n",
                       "Could not use mdl32cli.ini: it sets no kind"},
        // A ';' typed for ':' cuts the value; the line says that ';' starts a comment.
        BrokenSettings{"comment_sign_in_a_value", "[engine]\r\nkind = clamd\r\nservers = 127.0.0.1;3310\r\n",
                       "Could not use mdl32cli.ini: line 3: server '127.0.0.1' is not HOST:PORT (';' starts a "
                       "comment, so the line was read only up to it)"},
        BrokenSettings{"builtin_with_servers", "[engine]\r\nkind = builtin\r\nservers = 127.0.0.1:3310\r\n",
                       "Could not use mdl32cli.ini: line 3: servers is set, but kind is builtin: set kind = "
                       "clamd, or remove servers"}),
    CaseName());

std::string Utf16(const std::string& text, bool bigEndian) {
  std::string bytes;
  for (char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// mdl32cli.ini as Notepad saves it (ANSI, UTF-8 with a BOM, "Unicode" and
// "Unicode big endian"), and as people write it: each names clamd, which
// finds the test file.
TEST_F(ClamdEngineTest, SettingsAsWindowsSavesThem) {
  const FakeClamd clamd("stream: Eicar-Signature FOUND");
  const std::string text = "[Engine]\r\nKind = Clamd\r\nServers = " + clamd.address() + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ANSI, names in other letter case", text},
      {"UTF-8 with a BOM", "\xEF\xBB\xBF" + text},
      {"UTF-16LE with a BOM", "\xFF\xFE" + Utf16(text, false)},
      {"UTF-16BE with a BOM", "\xFE\xFF" + Utf16(text, true)},
      {"UTF-16LE without a BOM", Utf16(text, false)},
  };
  WriteFileBytes(Path("eicar.com"), TestFileText());
  for (const auto& c : cases) {
    const Run run = Scan(kCheckOptions, "eicar.com", ScannerCopy({{"mdl32cli.ini", c.bytes}}));
    EXPECT_EQ(run.exitCode, 1u) << c.name << "\n" << run.report;
    EXPECT_TRUE(HasLine(run.report, ">>> Virus 'Eicar-Signature' found in file eicar.com")) << c.name << "\n"
                                                                                              << run.report;
  }
  // UTF-16 keeps its line numbers, and UTF-16 cut short is refused as a whole.
  const struct {
    std::string bytes;
    const char* line;
  } broken[] = {
      {"\xFF\xFE" + Utf16("[engine]\r\nk = x\r\n", false), "Could not use mdl32cli.ini: line 2: unknown key 'k'"},
      {"\xFF\xFE" + Utf16(text, false) + "\n",
       "Could not use mdl32cli.ini: it is saved as UTF-16 (Unicode) but is cut short or damaged: save it again as "
       "ANSI or UTF-8"},
  };
  for (const auto& c : broken) {
    const Run run = Scan(kCheckOptions, "eicar.com", ScannerCopy({{"mdl32cli.ini", c.bytes}}));
    EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
    EXPECT_TRUE(HasLine(run.report, c.line)) << run.report;
  }
}

// A settings file that is a folder cannot be read.
TEST_F(ClamdEngineTest, SettingsFileThatIsAFolderFailsEveryCheck) {
  WriteFileBytes(Path("eicar.com"), TestFileText());
  const std::string scanner = ScannerCopy({});
  ASSERT_TRUE(CreateDirectoryA((scanner + "\\mdl32cli.ini").c_str(), nullptr));
  const Run run = Scan(kCheckOptions, "eicar.com", scanner);
  EXPECT_EQ(ReportVerdict(run.report), tirvex::Verdict::kNone) << run.report;
  EXPECT_TRUE(HasLine(run.report, "Could not use mdl32cli.ini: it cannot be read (error")) << run.report;
}

}  // namespace
}  // namespace tirvex::tools_test
