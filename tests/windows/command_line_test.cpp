// The core's command-line splitter against the system's own: for every line
// the arguments of tirvex::SplitCommandLine are those CommandLineToArgvW
// gives after a program name. The native tests check the splitter's round
// trip with QuoteArgument; this ties its rules to the system's once.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/command_line.h"

namespace {

// The system's split of `line` behind a program name, the name left out.
// The lines are ASCII, so a wide character is its byte.
std::vector<std::string> SystemSplit(const std::string& line) {
  const std::wstring wide = L"x " + std::wstring(line.begin(), line.end());
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(wide.c_str(), &count), &LocalFree);
  EXPECT_NE(argv, nullptr) << "CommandLineToArgvW: error " << GetLastError();
  std::vector<std::string> arguments;
  for (int i = 1; argv != nullptr && i < count; ++i) {
    const std::wstring argument = argv.get()[i];
    arguments.emplace_back(argument.begin(), argument.end());
  }
  return arguments;
}

struct Line {
  const char* what;
  const char* line;
};
void PrintTo(const Line& c, std::ostream* out) { *out << c.what; }  // the case name in messages

class SplitCommandLineTest : public ::testing::TestWithParam<Line> {};

TEST_P(SplitCommandLineTest, SplitsAsCommandLineToArgvW) {
  const std::string line = GetParam().line;
  EXPECT_EQ(tirvex::SplitCommandLine(line), SystemSplit(line)) << "[" << line << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    ::testing::Values(Line{"plain", "-f -s file.txt"}, Line{"runs_of_blanks", "  a   b  "},
                      Line{"tabs", "a\tb\t\t\"c\td\"\t"}, Line{"empty_quoted", "\"\""},
                      Line{"empty_quoted_between", "a \"\" b"}, Line{"quoted_blanks", "\"with  blanks.txt\" x"},
                      Line{"quote_inside_a_word", "x\"y z\"w"},
                      Line{"doubled_quote_inside_quotes", "\"a\"\"b\" c"},
                      Line{"doubled_quote_ends_the_line", "\"a\"\""},
                      Line{"tripled_quote_inside_quotes", "\"a\"\"\"b c\""},
                      Line{"doubled_quote_outside_quotes", "a\"\"b c"},
                      Line{"lone_quote", "\""}, Line{"unclosed_quote", "\"a b"},
                      Line{"escaped_quote", "\"a\\\"b\""}, Line{"two_backslashes_then_quote", "\"dir\\\\\" x"},
                      Line{"three_backslashes_then_quote", "\"a\\\\\\\"b\""},
                      Line{"four_backslashes_then_quote", "\"dir\\\\\\\\\" x"},
                      Line{"backslashes_before_other_text", "a\\\\b\\c.txt \\\\server\\share\\"},
                      Line{"backslash_at_the_end", "x\\"}, Line{"escaped_quote_outside_quotes", "a\\\"b c"},
                      Line{"quoted_option_and_name", "\"-p=report.log\" -f\t-s   \"C:\\My Files\\a.txt\""}),
    [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.what); });

}  // namespace
