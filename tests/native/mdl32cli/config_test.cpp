#include <gtest/gtest.h>

#include "mdl32cli/config.h"

namespace mdl32cli {
namespace {

TEST(ParseConfig, TheDocumentedFormat) {
  const std::string text =
      "; settings\r\n"
      "[engine]\r\n"
      "kind = clamd                  ; builtin (default) or clamd\r\n"
      "servers = 127.0.0.1:3310, [::1]:3311 ,clamd.example.org:3312   # three\r\n"
      "connect_timeout=7\r\n"
      "\tscan_timeout =\t60\r\n"
      "max_size = 10K\r\n"
      "\r\n";
  EngineConfig config;
  std::string problem;
  ASSERT_TRUE(ParseConfig(text, config, problem)) << problem;
  EXPECT_EQ(config.kind, EngineKind::kClamd);
  ASSERT_EQ(config.servers.size(), 3u);
  EXPECT_EQ(config.servers[0].host, "127.0.0.1");
  EXPECT_EQ(config.servers[0].port, "3310");
  EXPECT_EQ(config.servers[1].host, "::1");
  EXPECT_EQ(config.servers[1].text, "[::1]:3311");
  EXPECT_EQ(config.servers[2].host, "clamd.example.org");
  EXPECT_EQ(config.connectTimeoutSeconds, 7u);
  EXPECT_EQ(config.scanTimeoutSeconds, 60u);
  EXPECT_EQ(config.maxSize, 10u * 1024);
}

TEST(ParseConfig, DefaultsAndSizes) {
  EngineConfig config;
  std::string problem;
  ASSERT_TRUE(ParseConfig("", config, problem));
  EXPECT_EQ(config.kind, EngineKind::kBuiltin);
  EXPECT_EQ(config.connectTimeoutSeconds, 5u);
  EXPECT_EQ(config.scanTimeoutSeconds, 120u);
  EXPECT_EQ(config.maxSize, 25u << 20);
  ASSERT_TRUE(ParseConfig("[engine]\nkind = builtin\n", config, problem));
  EXPECT_EQ(config.kind, EngineKind::kBuiltin);
  const struct {
    const char* value;
    uint64_t size;
  } sizes[] = {{"1", 1}, {"25M", 25u << 20}, {"2g", 2ull << 30}, {"4G", 4ull << 30}, {"4096M", 4ull << 30}};
  for (const auto& s : sizes) {
    ASSERT_TRUE(ParseConfig(std::string("[engine]\nmax_size = ") + s.value + "\n", config, problem)) << problem;
    EXPECT_EQ(config.maxSize, s.size) << s.value;
  }
}

TEST(ParseConfig, EveryMistakeNamesItsLine) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"[engine]\nkind = clamd\n", "line 2: kind = clamd needs servers"},
      {"[engine]\n\nkind = clamav\n", "line 3: kind must be builtin or clamd, not 'clamav'"},
      {"[scanner]\nkind = clamd\n", "line 1: unknown section '[scanner]'"},
      {"[engine]\nkinds = clamd\n", "line 2: unknown key 'kinds'"},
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
  };
  for (const auto& c : cases) {
    EngineConfig config;
    std::string problem;
    EXPECT_FALSE(ParseConfig(c.text, config, problem)) << c.text;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << "\n" << problem;
  }
}

}  // namespace
}  // namespace mdl32cli
