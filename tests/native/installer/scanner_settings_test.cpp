#include <gtest/gtest.h>

#include <string>

#include "installer/custom_action/scanner_settings.h"
#include "scanner/config.h"
#include "scanner/settings_file.h"

namespace tirvex::installer {
namespace {

// A file the installer writes is one the scanner reads back to the very
// values given, with the other keys at their defaults; without CLAMD_SERVERS
// there is none.
TEST(ComposeSettings, TheScannerReadsBackWhatWasGiven) {
  Text text, problem;
  ASSERT_EQ(ComposeSettings({L"10.0.0.5:3310, [fd00::6]:3310", L"random", L"100M"}, text, problem),
            SettingsOutcome::kReady)
      << problem.view();
  mdl32cli::EngineConfig config;
  std::string why;
  ASSERT_TRUE(mdl32cli::ParseConfig(text.view(), config, why)) << why;
  EXPECT_EQ(config.kind, mdl32cli::EngineKind::kClamd);
  ASSERT_EQ(config.servers.size(), 2u);
  EXPECT_EQ(config.servers[0].text, "10.0.0.5:3310");
  EXPECT_EQ(config.servers[1].host, "fd00::6");
  EXPECT_EQ(config.order, mdl32cli::ServerOrder::kRandom);
  EXPECT_EQ(config.maxSize, 100u << 20);

  ASSERT_EQ(ComposeSettings({L"clamd.example.org:3310", L"", L""}, text, problem), SettingsOutcome::kReady);
  ASSERT_TRUE(mdl32cli::ParseConfig(text.view(), config, why)) << why;
  const mdl32cli::EngineConfig defaults = mdl32cli::DefaultConfig();
  EXPECT_EQ(config.order, defaults.order);
  EXPECT_EQ(config.maxSize, defaults.maxSize);
  EXPECT_EQ(text.view().find("order"), std::string_view::npos) << "a key not given is left to the scanner's default";

  EXPECT_EQ(ComposeSettings({L"", L"", L""}, text, problem), SettingsOutcome::kNotAsked);
}

// Each refusal names the property (and its value where it is printable) and
// the scanner's own reason. A value that would put a second line or a
// comment into the file is refused, not written: it would set or drop keys
// other than the one the property stands for.
TEST(ComposeSettings, RefusesWhatTheScannerWouldNotTakeOrWouldReadOtherwise) {
  const struct {
    EngineProperties properties;
    const char* problem;
  } cases[] = {
      {{L"10.0.0.5:3310,10.0.0.6", L"", L""},
       "CLAMD_SERVERS \"10.0.0.5:3310,10.0.0.6\" is refused by the scanner's settings rules: server '10.0.0.6' is "
       "not HOST:PORT."},
      {{L"10.0.0.5:3310,", L"", L""}, "server '' is not HOST:PORT"},
      {{L"10.0.0.5:99999", L"", L""}, "server '10.0.0.5:99999' has no port from 1 to 65535"},
      {{L"fd00::6:3310", L"", L""}, "has no host name or address (an IPv6 address goes in brackets)"},
      {{L"   ", L"", L""}, "CLAMD_SERVERS \"   \" is refused"},
      {{L"10.0.0.5:3310", L"randomly", L""}, "CLAMD_ORDER \"randomly\" is refused by the scanner's settings rules: order must be"},
      {{L"10.0.0.5:3310", L"", L"5T"}, "CLAMD_MAX_SIZE \"5T\" is refused by the scanner's settings rules: '5T' is not a size"},
      {{L"10.0.0.5:3310 ;10.0.0.6:3310", L"", L""},
       "CLAMD_SERVERS holds ';', which would start a comment in mdl32cli.ini and cut the value short: separate "
       "servers with commas"},
      {{L"10.0.0.5:3310 10.0.0.6:3310", L"", L""}, "separate servers with commas"},
      {{L"10.0.0.5:3310,10.0.0.5:3310", L"", L""}, "is given twice"},
      {{L"10.0.0.5:3310", L"listed #x", L""}, "CLAMD_ORDER holds '#'"},
      {{L"10.0.0.5:3310\r\nkind = builtin", L"", L""}, "CLAMD_SERVERS holds <U+000D>"},
      {{L"10.0.0.5:3310", L"random\nmax_size = 1", L""}, "CLAMD_ORDER holds <U+000A>"},
      {{L"\u03a9:3310", L"", L""}, "CLAMD_SERVERS holds <U+03A9>, which no setting of the scanner takes"},
      {{L"", L"random", L""}, "CLAMD_ORDER is given without CLAMD_SERVERS"},
      {{L"", L"", L"25M"}, "CLAMD_MAX_SIZE is given without CLAMD_SERVERS"},
  };
  for (const auto& c : cases) {
    Text text, problem;
    EXPECT_EQ(ComposeSettings(c.properties, text, problem), SettingsOutcome::kRefused) << c.problem;
    EXPECT_NE(problem.view().find(c.problem), std::string_view::npos) << problem.view();
  }
}

// The installer's check is the scanner's whole reading, its size limit too:
// a list a transform can give but the scanner would refuse as a file is
// refused as such, and so is one server too many.
TEST(ComposeSettings, RefusesWhatTheScannerWouldRefuseAsAFile) {
  std::wstring servers, many;
  for (unsigned i = 0; servers.size() < mdl32cli::kSettingsFileLimit; ++i)
    servers += (i == 0 ? L"" : L",") + std::wstring(L"clamd-") + std::to_wstring(i) + L".example.org:3310";
  Text text, problem;
  EXPECT_EQ(ComposeSettings({servers, L"", L""}, text, problem), SettingsOutcome::kRefused);
  EXPECT_NE(problem.view().find("The scanner would refuse the mdl32cli.ini made from CLAMD_SERVERS ("),
            std::string_view::npos)
      << problem.view();
  EXPECT_NE(problem.view().find(" bytes): it is larger than 64 KiB."), std::string_view::npos) << problem.view();

  for (unsigned i = 1; i <= mdl32cli::kMaxServers + 1; ++i)
    many += (i == 1 ? L"" : L",") + std::wstring(L"10.0.0.1:") + std::to_wstring(i);
  EXPECT_EQ(ComposeSettings({many, L"", L""}, text, problem), SettingsOutcome::kRefused);
  EXPECT_NE(problem.view().find("servers, the most the scanner takes"), std::string_view::npos) << problem.view();
  many.resize(many.rfind(L','));
  EXPECT_EQ(ComposeSettings({many, L"", L""}, text, problem), SettingsOutcome::kReady) << problem.view();
}

// Notepad's "Unicode": UTF-16 LE with its BOM.
std::string Utf16(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// A settings file found beside the scanner, judged as the scanner reads it.
TEST(JudgeFoundSettings, ClamdDemoOrUnusable) {
  const struct {
    std::string bytes;
    FoundSettings found;
    const char* what;
  } cases[] = {
      {"[engine]\r\nkind = clamd\r\nservers = a:1, b:2\r\n", FoundSettings::kClamd,
       "it sets up the clamd engine with servers a:1, b:2"},
      {Utf16("[engine]\r\nkind = clamd\r\nservers = a:1\r\n"),
       FoundSettings::kClamd, "with servers a:1"},
      {"[engine]\nkind = builtin\n", FoundSettings::kDemo, "it sets the demo engine (kind = builtin)"},
      {"", FoundSettings::kUnusable, "the scanner cannot use it (it sets no kind"},
      {"[engine]\nkind = clamd\nservers\n", FoundSettings::kUnusable,
       "the scanner cannot use it (line 3: no '=' in 'servers')"},
      {"\xFF\xFE[\0", FoundSettings::kUnusable, "saved as UTF-16 (Unicode) but is cut short"},
      {"[engine]\nkind = clamd\nservers = a:1\n" + std::string(mdl32cli::kSettingsFileLimit, ';'),
       FoundSettings::kUnusable, "the scanner cannot use it (it is larger than 64 KiB)"},
  };
  for (const auto& c : cases) {
    Text what;
    EXPECT_EQ(JudgeFoundSettings(c.bytes, what), c.found) << c.what;
    EXPECT_NE(what.view().find(c.what), std::string_view::npos) << what.view();
  }
}

}  // namespace
}  // namespace tirvex::installer
