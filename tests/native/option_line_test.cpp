/*
 * Checks that a file name put behind the scanner's options survives the trip through a command
 * line. Line and Quoted build the text with the bridge's own functions, and SplitCommandLine takes
 * it apart again, so the name tests compare whole arguments. The exact option strings and the
 * backslash rule are compared as raw text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_line.h"
#include "bridge/option_line.h"

namespace {

std::string Line(std::string_view options, std::string_view name) {
  return std::string(tirvex::BuildOptionLine(options, name).view());
}

std::string Quoted(std::string_view argument) {
  tirvex::Text out;
  tirvex::QuoteArgument(argument, out);
  return std::string(out.view());
}

using tirvex::SplitCommandLine;

TEST(OptionLine, OptionStringsAreExact) {
  EXPECT_EQ(tirvex::kCheckOptions, "-f -s -nc -nb -all -ss -p=tirvex.log -mac ");
  EXPECT_EQ(tirvex::kCureOptions, "-f -s -nc -nb -all -ss -di -p=tirvex.log -mac ");
  EXPECT_EQ(Line(tirvex::kCheckOptions, "C:\\My Files\\a.txt"),
            "-f -s -nc -nb -all -ss -p=tirvex.log -mac \"C:\\My Files\\a.txt\"");
  EXPECT_EQ(Line(tirvex::kCheckOptions, ""),
            "-f -s -nc -nb -all -ss -p=tirvex.log -mac \"\"");
}

// A name whose first byte is a dash gets ".\" in front, which still names the same file. The
// dashes in "a-b" and " -x" are left alone, as they are not the first byte.
TEST(OptionLine, ANameThatBeginsWithADashNeverReadsAsAnOption) {
  const struct {
    std::string name;
    std::string argument;
  } cases[] = {
      {"-p=notes.txt", ".\\-p=notes.txt"},
      {"-di", ".\\-di"},
      {"-", ".\\-"},
      {"-\"quoted\"\\", ".\\-\"quoted\"\\"},
      {"a-b", "a-b"},
      {" -x", " -x"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> arguments = SplitCommandLine(Line(tirvex::kCheckOptions, c.name));
    // Eight options and the name; a name that fell apart would raise the count.
    ASSERT_EQ(arguments.size(), 9u) << c.name;
    EXPECT_EQ(arguments[8], c.argument) << c.name;
  }
}

TEST(OptionLine, AnyFileNameComesBackAsExactlyOneArgument) {
  const std::string names[] = {
      "",
      "plain.txt",
      "C:\\dir with blanks\\file name.doc",
      "tab\there",
      "quote\"inside",
      "\"",
      "\"\"",
      "ends with backslash\\",
      "ends with two\\\\",
      "backslashes before quote\\\\\\\"x",
      "\\\\server\\share\\f",
      "x\" -di \"y",
      "\" -di",
      "a\\\" b",
      "high \xE4\xF6\xFC\xFF bytes",
      "  leading and trailing blanks  ",
      "\\",
      "..\\relative\\name",
  };
  for (const std::string& name : names) {
    const std::string line = Line(tirvex::kCheckOptions, name);
    const std::vector<std::string> arguments = SplitCommandLine(line);
    ASSERT_EQ(arguments.size(), 9u) << line;
    EXPECT_EQ(arguments[7], "-mac");
    EXPECT_EQ(arguments[8], name) << line;  // none of these begins with "-"
    // -di is one more option, so the name moves from index 8 to 9.
    const std::vector<std::string> cure = SplitCommandLine(Line(tirvex::kCureOptions, name));
    ASSERT_EQ(cure.size(), 10u);
    EXPECT_EQ(cure[9], name);
  }
}

// The closing quote counts too: a trailing backslash becomes two. Before an inner quote one
// backslash becomes three, two for itself and one to escape the quote.
TEST(OptionLine, BackslashesAreDoubledOnlyBeforeAQuote) {
  EXPECT_EQ(Quoted("a\\b"), "\"a\\b\"");
  EXPECT_EQ(Quoted("a\\"), "\"a\\\\\"");
  EXPECT_EQ(Quoted("a\\\"b"), "\"a\\\\\\\"b\"");
}

}  // namespace
