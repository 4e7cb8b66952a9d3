// doctor's remedy for each kind word the scanner can put on its lines.
#include <gtest/gtest.h>

#include <string>

#include "common/problem_kinds.h"
#include "hxphost/engine_remedies.h"

namespace hxphost {
namespace {

using namespace tirvex::problem_kinds;

TEST(EngineRemedies, EveryKindHasARemedy) {
  for (std::string_view kind : kEveryKind) {
    const KindRemedy* row = RemedyOfKind(kind);
    ASSERT_NE(row, nullptr) << kind;
    EXPECT_FALSE(row->remedy.empty()) << kind;
    // Only the demo engine leaves checks giving verdicts.
    EXPECT_EQ(row->checksStillRun, kind == kKindDemoEngine) << kind;
  }
}

// clamd takes the first occurrence of a setting, so a remedy that asks for a
// clamd.conf value must say to change that line: the administrator may
// already have written the value below the stock one.
TEST(EngineRemedies, AClamdConfValueIsAskedOfTheFirstLine) {
  for (std::string_view kind : kEveryKind) {
    const std::string_view remedy = RemedyOfKind(kind)->remedy;
    if (remedy.find("clamd.conf") == std::string_view::npos) continue;
    EXPECT_NE(remedy.find("clamd takes the first occurrence of a setting"), std::string_view::npos) << kind;
  }
  EXPECT_NE(RemedyOfKind(kKindStreamLimit)->remedy.find("change the first StreamMaxLength line"),
            std::string_view::npos);
}

// Only a known word in brackets at the very end is a kind; anything else is
// part of the message and stays.
TEST(EngineRemedies, OnlyAKnownKindAtTheEndIsTakenOff) {
  const struct {
    const char* line;
    const char* left;  // the line afterwards
    bool known;
  } cases[] = {
      {"Could not reach clamd at a:1: connection refused [refused]", "Could not reach clamd at a:1: connection refused",
       true},
      {"Could not use mdl32cli.ini: there is no C:\\s\\mdl32cli.ini [no-settings]",
       "Could not use mdl32cli.ini: there is no C:\\s\\mdl32cli.ini", true},
      {"Could not use mdl32cli.ini: line 2: unknown key '[refused]' [config]",
       "Could not use mdl32cli.ini: line 2: unknown key '[refused]'", true},
      {"Could not scan x [weather]", "Could not scan x [weather]", false},
      {"Could not scan x [refused] ", "Could not scan x [refused] ", false},
      {"Could not scan x[refused]", "Could not scan x[refused]", false},
      {"Could not scan x", "Could not scan x", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(TakeKind(line) != nullptr, c.known) << c.line;
    EXPECT_EQ(line, c.left);
  }
}

}  // namespace
}  // namespace hxphost
