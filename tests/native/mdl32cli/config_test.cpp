/*
 * Feeds settings text straight to ParseConfig, without a file, and checks the EngineConfig it
 * fills or the sentence it leaves in problem when it refuses. Accepted texts are checked field by
 * field, refused ones by the whole message or its telling part. The tables use a fresh config and
 * problem for each row, while a few checks parse again into the same pair. Line numbers in the
 * messages start at 1 and count the section header and blank lines, so a line added to a text
 * moves the number its row expects.
 */
#include <gtest/gtest.h>

#include "scanner/config.h"

namespace mdl32cli {
namespace {

TEST(ParseConfig, TheDocumentedFormat) {
  // Blanks around '=' and the commas vary, tabs stand before a key and after '=', and the lines
  // end in CRLF; none of this may reach a value. Both comment signs, ';' and '#', follow a blank
  // here, which lets them end a value without complaint.
  const std::string text =
      "; settings\r\n"
      "[engine]\r\n"
      "kind = clamd                  ; clamd, or builtin (the demo engine)\r\n"
      "servers = 127.0.0.1:3310, [::1]:3311 ,clamd.example.org:3312   # three\r\n"
      "connect_timeout=7\r\n"
      "\tscan_timeout =\t60\r\n"
      "max_size = 10K\r\n"
      "\r\n";
  EngineConfig config;
  std::string problem;
  ASSERT_TRUE(ParseConfig(text, config, problem)) << problem;
  EXPECT_EQ(config.kind, EngineKind::kClamd);
  // ASSERT rather than EXPECT, because the checks below index servers and a shorter list would be
  // read past its end.
  ASSERT_EQ(config.servers.size(), 3u);
  EXPECT_EQ(config.servers[0].host, "127.0.0.1");
  EXPECT_EQ(config.servers[0].port, "3310");
  // The brackets only part an IPv6 address from its port: host loses them, while text keeps the
  // entry as it was written.
  EXPECT_EQ(config.servers[1].host, "::1");
  EXPECT_EQ(config.servers[1].text, "[::1]:3311");
  EXPECT_EQ(config.servers[2].host, "clamd.example.org");
  EXPECT_EQ(config.connectTimeoutSeconds, 7u);
  EXPECT_EQ(config.scanTimeoutSeconds, 60u);
  // K counts 1024 bytes, so 10K is 10240 and not 10000.
  EXPECT_EQ(config.maxSize, 10u * 1024);
}

// tls:// beside plain servers, the certificate's name, and the TLS keys in the forms tools print.
TEST(ParseConfig, TlsServersAndTheirKeys) {
  EngineConfig config;
  std::string problem;
  // The two digits before the colon and the 62 after it make the 64 hex digits of a SHA-256. The
  // pin is kept in lower case without the colon, which is the form compared below.
  const std::string pin = "AB:" + std::string(62, 'c');
  ASSERT_TRUE(ParseConfig("[engine]\nkind = clamd\nservers = TLS://scan1.example:3311, tls://scan.test@10.0.0.5:3311,"
                          " a:1, tls://[::1]:3312\ntls_pin = " + pin + ", " + std::string(64, '0') +
                          "\ntls_client_certificate = " + std::string(40, 'F') + "\n",
                          config, problem))
      << problem;
  ASSERT_EQ(config.servers.size(), 4u);
  EXPECT_TRUE(config.servers[0].tls);
  EXPECT_EQ(config.servers[0].host, "scan1.example");
  EXPECT_EQ(config.servers[0].name, "scan1.example");
  EXPECT_EQ(config.servers[0].text, "TLS://scan1.example:3311");
  EXPECT_EQ(config.servers[1].host, "10.0.0.5");
  EXPECT_EQ(config.servers[1].port, "3311");
  EXPECT_EQ(config.servers[1].name, "scan.test");
  EXPECT_FALSE(config.servers[2].tls);
  EXPECT_EQ(config.servers[3].host, "::1");
  EXPECT_TRUE(config.servers[3].tls);
  ASSERT_EQ(config.tlsPins.size(), 2u);
  EXPECT_EQ(config.tlsPins[0], "ab" + std::string(62, 'c'));
  EXPECT_EQ(config.tlsClientCertificate, std::string(40, 'f'));
  // Parses into the config that still holds the two pins from above. They must be gone afterwards,
  // so a parse starts afresh instead of adding to what it is handed. Without the C++ escapes the
  // path is \\server\share\ca.pem: a network path counts as a whole path, just like one with a
  // drive letter.
  ASSERT_TRUE(ParseConfig("[engine]\nkind = clamd\nservers = tls://a:1\ntls_ca_file = \\\\server\\share\\ca.pem\n",
                          config, problem))
      << problem;
  EXPECT_EQ(config.tlsCaFile, "\\\\server\\share\\ca.pem");
  EXPECT_TRUE(config.tlsPins.empty());
  // A path copied with its quotes is the path inside them.
  ASSERT_TRUE(ParseConfig("[engine]\nkind = clamd\nservers = tls://a:1\ntls_ca_file = \"C:\\My CA\\ca.pem\"\n", config,
                          problem))
      << problem;
  EXPECT_EQ(config.tlsCaFile, "C:\\My CA\\ca.pem");
  // Addresses of every form that can be reached.
  ASSERT_TRUE(ParseConfig("[engine]\nkind = clamd\nservers = a.example.:1, 10.0.0.5:2, [::]:3, [fe80::1%12]:4, "
                          "[::ffff:10.0.0.1]:5, [1:2:3:4:5:6:7:8]:6, clamd_1:7, a:1 ; a comment\n",
                          config, problem))
      << problem;
  // Eight entries, no two of them the same server. Among the forms are a host name with a final
  // dot, one with an underscore, a zone number after '%' and an IPv4 address inside an IPv6 one.
  // The count also shows that the comment at the end of the line added no entry.
  EXPECT_EQ(config.servers.size(), 8u);
}

// The most servers the scanner takes, and one more refused by that limit.
TEST(ParseConfig, ServersUpToTheLimit) {
  std::string list;
  for (size_t i = 1; i <= kMaxServers; ++i) list += (i == 1 ? "" : ",") + std::string("10.0.0.1:") + std::to_string(i);
  EngineConfig config;
  std::string problem;
  ASSERT_TRUE(ParseConfig("[engine]\nkind = clamd\nservers = " + list + "\n", config, problem)) << problem;
  EXPECT_EQ(config.servers.size(), kMaxServers);
  // The extra server has an address of its own, so it repeats none in the list and the limit is
  // the rule that refuses it.
  EXPECT_FALSE(ParseConfig("[engine]\nkind = clamd\nservers = " + list + ",10.0.0.2:1\n", config, problem));
  EXPECT_EQ(problem, "line 3: more than " + std::to_string(kMaxServers) +
                         " servers, the most the scanner takes (a larger farm goes behind HAProxy: "
                         "docs/haproxy.cfg.example)");
}

// Each key's value lands in its field; a key left out keeps its default.
TEST(ParseConfig, EachKeyAtItsDefaultAndAtItsBounds) {
  // The rows below fill these members by position. A member moved here must move in each row too,
  // and one added at the end would silently be zero wherever a row leaves it out.
  struct Values {
    unsigned connect, scan;
    uint64_t maxSize;
    ServerOrder order;
    unsigned retryAfter, retries, maxDbAge;
  };
  // 25u << 20 is 25 MiB, or 26214400 bytes. Most rows repeat some of these numbers for the keys
  // they leave out, so a changed default has to be changed there as well.
  const Values defaults = {5, 120, 25u << 20, ServerOrder::kListed, 30, 1, 3};
  // The rows go to both ends of several ranges: retry_after 0 and 86400, retries 0 and 5,
  // max_db_age 0 and 365. The large sizes are shifted as ull because 4ull << 30 is 4294967296, one
  // more than 32 bits can hold; 4G and 4096M must both give that number.
  const struct {
    const char* keys;  // after kind = clamd and servers = a:1
    Values values;
  } cases[] = {
      {"", defaults},
      {"order = random\nretry_after = 0\nretries = 5\nmax_db_age = 0\n",
       {5, 120, 25u << 20, ServerOrder::kRandom, 0, 5, 0}},
      {"order = listed\nretry_after = 86400\nretries = 0\nmax_db_age = 365\n",
       {5, 120, 25u << 20, ServerOrder::kListed, 86400, 0, 365}},
      {"connect_timeout = 1\nscan_timeout = 290\nmax_size = 1\n", {1, 290, 1, ServerOrder::kListed, 30, 1, 3}},
      {"max_size = 2g\n", {5, 120, 2ull << 30, ServerOrder::kListed, 30, 1, 3}},
      {"max_size = 4G\n", {5, 120, 4ull << 30, ServerOrder::kListed, 30, 1, 3}},
      {"max_size = 4096M\n", {5, 120, 4ull << 30, ServerOrder::kListed, 30, 1, 3}},
  };
  for (const auto& c : cases) {
    EngineConfig config;
    std::string problem;
    // The keys follow a text that is already complete, so the empty row tests the defaults alone.
    // A failed ASSERT leaves the whole test, and the rows after it are not run.
    ASSERT_TRUE(ParseConfig(std::string("[engine]\nkind = clamd\nservers = a:1\n") + c.keys, config, problem))
        << c.keys << problem;
    const Values& v = c.values;
    EXPECT_EQ(config.connectTimeoutSeconds, v.connect) << c.keys;
    EXPECT_EQ(config.scanTimeoutSeconds, v.scan) << c.keys;
    EXPECT_EQ(config.maxSize, v.maxSize) << c.keys;
    EXPECT_EQ(config.order, v.order) << c.keys;
    EXPECT_EQ(config.retryAfterSeconds, v.retryAfter) << c.keys;
    EXPECT_EQ(config.retries, v.retries) << c.keys;
    EXPECT_EQ(config.maxDbAgeDays, v.maxDbAge) << c.keys;
  }
  // Nothing chooses an engine by default: only kind does.
  EXPECT_EQ(DefaultConfig().kind, EngineKind::kNone);
  EngineConfig config;
  std::string problem;
  // builtin needs no servers, unlike clamd, so this single key makes a complete file.
  ASSERT_TRUE(ParseConfig("[engine]\nkind = builtin\n", config, problem)) << problem;
  EXPECT_EQ(config.kind, EngineKind::kBuiltin);
}

// A file that exists decides the engine itself: nothing in it, or only part
// of it (an editor that has just truncated it), never means the demo engine.
TEST(ParseConfig, AFileWithoutKindIsRefused) {
  // The last two texts set keys that belong to clamd, yet the engine is not guessed from them.
  for (const char* text : {"", "\r\n", "; nothing yet\n", "[engine]\n", "[engine]\nservers = 127.0.0.1:3310\n",
                           "[engine]\nmax_size = 1M\n"}) {
    EngineConfig config;
    std::string problem;
    EXPECT_FALSE(ParseConfig(text, config, problem)) << text;
    // No line number stands in front of this message, since a missing key is on no line.
    EXPECT_EQ(problem, "it sets no kind: add kind = clamd under [engine] (kind = builtin is the demo engine)")
        << text;
  }
}

// Each of clamd's keys beside the built-in engine is refused at its own line,
// whichever comes first, kind before or after it.
TEST(ParseConfig, ClamdKeysWithTheBuiltinEngineAreRefused) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"[engine]\nkind = builtin\nservers = 127.0.0.1:3310\n",
       "line 3: servers is set, but kind is builtin: set kind = clamd, or remove servers"},
      {"[engine]\nconnect_timeout = 5\nkind = builtin\n",
       "line 2: connect_timeout is set, but kind is builtin: set kind = clamd, or remove connect_timeout"},
      {"[engine]\nkind = builtin\n\nscan_timeout = 60\nservers = a:1\n",
       "line 4: scan_timeout is set, but kind is builtin: set kind = clamd, or remove scan_timeout"},
      {"[engine]\r\nkind = builtin\r\nmax_size = 25M ; default\r\n",
       "line 3: max_size is set, but kind is builtin: set kind = clamd, or remove max_size"},
      {"[engine]\nkind = builtin\norder = random\n",
       "line 3: order is set, but kind is builtin: set kind = clamd, or remove order"},
      {"[engine]\nretries = 0\nkind = builtin\n",
       "line 2: retries is set, but kind is builtin: set kind = clamd, or remove retries"},
  };
  for (const auto& c : cases) {
    EngineConfig config;
    std::string problem;
    EXPECT_FALSE(ParseConfig(c.text, config, problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

// Many of these texts also lack a kind, yet the message is about the bad value: a mistake within a
// line is reported ahead of what the file as a whole lacks. Rules that span lines point at one of
// them: the kind line when servers is missing, the later line when a key is repeated or when
// tls_pin and tls_ca_file are both given.
TEST(ParseConfig, EveryMistakeNamesItsLine) {
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {"[engine]\nkind = clamd\n", "line 2: kind = clamd needs servers"},
      {"[engine]\n\nkind = clamav\n", "line 3: kind must be builtin or clamd, not 'clamav'"},
      {"[scanner]\nkind = clamd\n", "line 1: unknown section '[scanner]'"},
      {"[engine]\nkinds = clamd\n", "line 2: unknown key 'kinds'"},
      {"[engine]\nkind = clamd\nservers = a:1\nKind = clamd\n", "line 4: 'Kind' is given twice"},
      {"kind = clamd\n", "line 1: 'kind' stands outside the [engine] section"},
      {"[engine]\nkind = builtin\nkind = clamd\n", "line 3: 'kind' is given twice"},
      {"[engine]\nkind clamd\n", "line 2: no '='"},
      {"[engine]\r\nservers = 127.0.0.1\r\n", "line 2: server '127.0.0.1' is not HOST:PORT"},
      {"[engine]\nservers = 127.0.0.1:0\n", "line 2: server '127.0.0.1:0' has no port"},
      {"[engine]\nservers = 127.0.0.1:65536\n", "has no port"},
      {"[engine]\nservers = ::1:3310\n", "an IPv6 address goes in brackets"},
      {"[engine]\nservers = [::1:3310\n", "an IPv6 address goes in brackets"},
      {"[engine]\nservers = a:1,\n", "line 2: server '' is not HOST:PORT"},
      {"[engine]\nservers = a b:1\n", "server 'a b:1' has no host"},
      {"[engine]\nservers =\n", "server '' is not HOST:PORT"},
      {"[engine]\nconnect_timeout = 0\n", "'0' is not a number of seconds from 1 to 290"},
      {"[engine]\nscan_timeout = 300\n", "'300' is not a number of seconds"},
      {"[engine]\nscan_timeout = -1\n", "'-1' is not a number of seconds"},
      {"[engine]\nscan_timeout = 5s\n", "'5s' is not a number of seconds"},
      {"[engine]\nmax_size = 0\n", "'0' is not a size"},
      {"[engine]\nmax_size = 5G\n", "'5G' is not a size"},
      {"[engine]\nmax_size = 25MB\n", "'25MB' is not a size"},
      {"[engine]\nmax_size = M\n", "'M' is not a size"},
      {"[engine]\nmax_size = 99999999999999999999\n", "is not a size"},
      {"[engine]\norder = round-robin\n", "line 2: order must be listed or random, not 'round-robin'"},
      {"[engine]\nretry_after = 86401\n", "'86401' is not a number of seconds from 0 to 86400"},
      {"[engine]\nretry_after = 30s\n", "'30s' is not a number of seconds"},
      {"[engine]\nretries = 6\n", "'6' is not a number of retries from 0 to 5"},
      {"[engine]\nretries = -1\n", "is not a number of retries"},
      {"[engine]\nmax_db_age = 366\n", "'366' is not a number of days from 0 to 365"},
      {"[engine]\nmax_db_age = 3d\n", "is not a number of days"},
      {"[engine]\nservers = tcp://a:1\n", "server 'tcp://a:1' is neither HOST:PORT nor tls://HOST:PORT"},
      {"[engine]\nservers = tls://a\n", "server 'tls://a' is not HOST:PORT"},
      {"[engine]\nservers = tls://@a:1\n", "has no certificate name before '@'"},
      {"[engine]\nservers = tls://a b@a:1\n", "has no certificate name before '@'"},
      {"[engine]\nkind = clamd\nservers = tls://a:1\ntls_pin = abc\n", "line 4: tls_pin 'abc' is not a SHA-256"},
      {"[engine]\nkind = clamd\nservers = tls://a:1\ntls_pin = " + std::string(64, 'a') + ",\n",
       "tls_pin '' is not a SHA-256"},
      {"[engine]\nkind = clamd\nservers = tls://a:1\ntls_ca_file = ca.pem\n", "'ca.pem' is not a whole path"},
      {"[engine]\nkind = clamd\nservers = tls://a:1\ntls_client_certificate = 12\n",
       "is not a SHA-1 thumbprint (40 hex digits)"},
      {"[engine]\nkind = clamd\nservers = a:1\ntls_ca_file = C:\\ca.pem\n",
       "line 4: tls_ca_file is set, but no server is tls://HOST:PORT"},
      {"[engine]\nkind = clamd\nservers = tls://a:1\ntls_pin = " + std::string(64, 'a') +
           "\ntls_ca_file = C:\\ca.pem\n",
       "line 5: give tls_pin or tls_ca_file, not both"},
      {"[engine]\nkind = builtin\ntls_pin = " + std::string(64, 'a') + "\n", "tls_pin is set, but kind is builtin"},
      // Lists written another way, and addresses that can never be reached.
      {"[engine]\nservers = a:1 b:2\n", "line 2: server 'a:1 b:2' looks like more than one: separate servers with commas"},
      {"[engine]\nservers = a:1\tb:2, c:3\n", "separate servers with commas"},
      {"[engine]\nservers = a:1, b:2, A:01\n", "line 2: server 'A:01' is given twice ('a:1' is the same server)"},
      {"[engine]\nservers = tls://a:1, TLS://x@a:1\n", "server 'TLS://x@a:1' is given twice"},
      {"[engine]\nservers = -:1\n", "server '-:1' has no host name or address"},
      {"[engine]\nservers = a-:1\n", "has no host name or address"},
      {"[engine]\nservers = a..b:1\n", "has no host name or address"},
      {"[engine]\nservers = .:1\n", "has no host name or address"},
      {"[engine]\nservers = 256.1.1.1:1\n", "has no host name or address"},
      {"[engine]\nservers = 10.0.0:1\n", "has no host name or address"},
      {"[engine]\nservers = [:]:1\n", "server '[:]:1' has no host name or address"},
      {"[engine]\nservers = [1:2:3]:1\n", "has no host name or address"},
      {"[engine]\nservers = [1::2::3]:1\n", "has no host name or address"},
      {"[engine]\nservers = [12345::1]:1\n", "has no host name or address"},
      {"[engine]\nservers = [::1%]:1\n", "has no host name or address"},
      {"[engine]\nkind = clamd\nservers = tls://a:1\ntls_ca_file = \"C:\\ca\".pem\n", "give the path without quotes"},
  };
  for (const auto& c : cases) {
    EngineConfig config;
    std::string problem;
    EXPECT_FALSE(ParseConfig(c.text, config, problem)) << c.text;
    // A part of the message is enough here, so a row may leave out the line number. Text and
    // message are both printed because several rows expect the same words.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << "\n" << problem;
  }
}

// Windows takes INI names in any letter case, and so do its users.
TEST(ParseConfig, NamesAndKindsInAnyLetterCase) {
  // The words for kind and order are matched in any letter case like the names, and a size may end
  // in a small letter, as in 1k.
  const struct {
    const char* text;
    EngineKind kind;
  } cases[] = {
      {"[Engine]\nKind = Clamd\nSERVERS = a:1\nMax_Size = 1k\n", EngineKind::kClamd},
      {"[ENGINE]\nkind = CLAMD\nservers = a:1\n", EngineKind::kClamd},
      {"[engine]\nKIND = BuiltIn\n", EngineKind::kBuiltin},
      {"[engine]\nkind = clamd\nservers = a:1\norder = Random\n", EngineKind::kClamd},
  };
  for (const auto& c : cases) {
    EngineConfig config;
    std::string problem;
    ASSERT_TRUE(ParseConfig(c.text, config, problem)) << c.text << "\n" << problem;
    EXPECT_EQ(config.kind, c.kind) << c.text;
  }
  EngineConfig config;
  std::string problem;
  // The message spells the key kind although the text has Kind, while a wrong value or section is
  // quoted the way it was typed.
  EXPECT_FALSE(ParseConfig("[engine]\nKind = clamav\n", config, problem));
  EXPECT_EQ(problem, "line 2: kind must be builtin or clamd, not 'clamav'");
  EXPECT_FALSE(ParseConfig("[Engines]\nkind = clamd\n", config, problem));
  EXPECT_EQ(problem, "line 1: unknown section '[Engines]' (only [engine])");
}

// A comment sign that touches the text before it cuts off what was most
// likely meant as part of the value; a comment after a blank is fine.
TEST(ParseConfig, ACommentSignRightAfterAValueIsNamed) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"[engine]\nkind = clamd\nservers = 127.0.0.1;3310\n",
       "line 3: server '127.0.0.1' is not HOST:PORT (';' starts a comment, so the line was read only up to it)"},
      {"[engine]\nkind = clamd\nservers = a:1;b:2\n",
       "line 3: the value of 'servers' is cut at ';', which starts a comment, and would read 'a:1': separate "
       "servers with commas (a:1, b:2)"},
      {"[engine]\nkind = clamd#x\nservers = a:1\n",
       "line 2: the value of 'kind' is cut at '#', which starts a comment, and would read 'clamd': put a blank "
       "before a comment"},
      {"[engine]\nkind;= clamd\n", "line 2: no '=' in 'kind' (';' starts a comment, so the line was read only up to it)"},
      {"[engine;x]\n", "line 1: unknown section '[engine' (only [engine]) (';' starts a comment"},
      {"[engine]\nkinds = clamd;x\n", "line 2: unknown key 'kinds'"},  // nothing of the name was cut
  };
  for (const auto& c : cases) {
    EngineConfig config;
    std::string problem;
    EXPECT_FALSE(ParseConfig(c.text, config, problem)) << c.text;
    // Compares just as much of the message as the row gives; the '[engine;x]' row stops in the
    // middle of the remark about ';'.
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << c.text;
  }
  EngineConfig config;
  std::string problem;
  // The text of the last row again, compared whole this time, since a matching start would not
  // show a remark about ';' added behind it.
  EXPECT_FALSE(ParseConfig("[engine]\nkinds = clamd;x\n", config, problem));
  EXPECT_EQ(problem, "line 2: unknown key 'kinds'");
  // '[engine];x' passes although the sign touches the bracket, because the section's name is
  // complete by then. A tab before '#' counts as a blank, as a space does.
  EXPECT_TRUE(ParseConfig("[engine];x\nkind = clamd ;x\nservers = a:1\t#x\n", config, problem)) << problem;
}

}  // namespace
}  // namespace mdl32cli
