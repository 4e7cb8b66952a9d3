/*
 * Splits whole command lines into words, hands them to ParseOptions and checks the ScanOptions it
 * returns. One rule runs through the tests: the last word is the file to scan, even when it looks
 * like an option, unless the help or engine option leads the line. A program name in front is
 * dropped before that is judged. Mistakes come back as text in error, next to the fields that were
 * read.
 */
#include <gtest/gtest.h>

#include "common/command_line.h"
#include "mdl32cli/options.h"

namespace mdl32cli {
namespace {

TEST(ParseOptions, LastArgumentIsTheFileAndAProgramNameInFrontIsDropped) {
  // cure follows -di only where it stands before the file: as the last word -di is the file and
  // cure stays false. The program name is dropped once, so a second mdl32cli.exe is the file to
  // scan, and mdl32clix.exe is no program name but a file too many.
  const struct {
    const char* line;
    const char* file;
    const char* report;
    bool cure;
    const char* error;  // a part of it
  } cases[] = {
      {"-f -s -nc -nb -all -ss -p=tirvex.log -mac \"x.com\"", "x.com", "tirvex.log", false, ""},
      {"-f -s -nc -nb -all -ss -di -p=tirvex.log -mac \"x.com\"", "x.com", "tirvex.log", true, ""},
      // A file named like an option is the file, never the report.
      {"-p=tirvex.log -mac \"-p=notes.txt\"", "-p=notes.txt", "tirvex.log", false, ""},
      {"-p=tirvex.log -di", "-di", "tirvex.log", false, ""},
      {"-p=notes.txt", "-p=notes.txt", "", false, ""},
      // Run by hand: the program's name comes first.
      {"mdl32cli.exe -p=r.log x.com", "x.com", "r.log", false, ""},
      {"\"C:\\Program Files\\Tirvex\\MDL32CLI.EXE\" x.com", "x.com", "", false, ""},
      {"mdl32cli x.com", "x.com", "", false, ""},
      {"tools/Mdl32Cli x.com", "x.com", "", false, ""},
      {"mdl32cli.exe mdl32cli.exe", "mdl32cli.exe", "", false, ""},
      {"mdl32clix.exe x.com", "x.com", "", false, "more than one file was given ('mdl32clix.exe' and 'x.com')"},
      {"-p= x.com", "x.com", "", false, "'-p=' names no report file"},
      {"-p=r.log -zz x.com", "x.com", "r.log", false, "unknown option '-zz'"},
      {"-p=r.log a.com x.com", "x.com", "r.log", false,
       "more than one file was given ('a.com' and 'x.com'): the scanner checks one file per run"},
      {"-p=r.log --help x.com", "x.com", "r.log", false, "unknown option '--help'"},
      {"", "", "", false, "no file"},
      {"mdl32cli.exe", "", "", false, "no file"},
  };
  for (const auto& c : cases) {
    const ScanOptions options = ParseOptions(tirvex::SplitCommandLine(c.line));
    // The file and the report are compared in rows with an error too: a mistake elsewhere in the
    // line must not lose them.
    EXPECT_EQ(options.file, c.file) << c.line;
    EXPECT_EQ(options.reportPath, c.report) << c.line;
    EXPECT_EQ(options.cure, c.cure) << c.line;
    EXPECT_FALSE(options.showEngine) << c.line;
    if (*c.error == '\0') EXPECT_EQ(options.error, "") << c.line;
    else EXPECT_NE(options.error.find(c.error), std::string::npos) << c.line << ": " << options.error;
  }
}

TEST(ParseOptions, HelpOnlyAlone) {
  // 'mdl32cli.exe -h' still counts as alone, because the program name is gone by then.
  for (const char* line : {"--help", "mdl32cli.exe -h", "/?", "-?"})
    EXPECT_TRUE(ParseOptions(tirvex::SplitCommandLine(line)).showHelp) << line;
  // After other options it is a file name, as the plug-in would pass one.
  const ScanOptions file = ParseOptions(tirvex::SplitCommandLine("-p=tirvex.log --help"));
  EXPECT_FALSE(file.showHelp);
  EXPECT_EQ(file.file, "--help");
}

TEST(ParseOptions, EngineOptionOnlyAlone) {
  // The engine option too may follow the program name, but no other option.
  EXPECT_TRUE(ParseOptions(tirvex::SplitCommandLine("--engine")).showEngine);
  EXPECT_TRUE(ParseOptions(tirvex::SplitCommandLine("mdl32cli.exe --engine")).showEngine);
  // After other options it is a file name, as the plug-in would pass one.
  const ScanOptions file = ParseOptions(tirvex::SplitCommandLine("-p=tirvex.log --engine"));
  EXPECT_FALSE(file.showEngine);
  EXPECT_EQ(file.file, "--engine");
}

TEST(ParseOptions, EngineOptionTakesASettingsFileAndAServerList) {
  // A value comes after '=' or as the next word, and an empty one counts as missing. servers stays
  // a single string with its commas and blanks; here it is not yet split into entries.
  const struct {
    const char* line;
    const char* configFile;
    const char* servers;
    const char* error;  // a part of it; empty: --engine is shown
  } cases[] = {
      {"--engine --config-file \"C:\\new settings\\try.ini\"", "C:\\new settings\\try.ini", "", ""},
      {"--engine --config-file=try.ini --servers a:1,b:2", "try.ini", "a:1,b:2", ""},
      {"mdl32cli --engine --servers=\"a:1, tls://b:2\"", "", "a:1, tls://b:2", ""},
      {"--engine --config-file", "", "", "--config-file needs a value"},
      {"--engine --servers=", "", "", "--servers needs a value"},
      {"--engine --servers a:1 --servers b:2", "", "a:1", "--servers is given twice"},
      {"--engine x.com", "", "", "unknown option 'x.com' after --engine"},
      {"--engine --config-files x.ini", "", "", "unknown option '--config-files'"},
  };
  for (const auto& c : cases) {
    const ScanOptions options = ParseOptions(tirvex::SplitCommandLine(c.line));
    // A mistake after --engine leaves showEngine false, so settings read only in part are never
    // shown as if they were complete. The two values are compared just in the rows without an
    // error.
    EXPECT_EQ(options.showEngine, *c.error == '\0') << c.line;
    if (*c.error == '\0') {
      EXPECT_EQ(options.configFile, c.configFile) << c.line;
      EXPECT_EQ(options.servers, c.servers) << c.line;
    } else {
      EXPECT_NE(options.error.find(c.error), std::string::npos) << c.line << ": " << options.error;
    }
  }
}

}  // namespace
}  // namespace mdl32cli
