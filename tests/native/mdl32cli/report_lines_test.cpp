// Texts from outside (file names, signature and engine names, error reasons)
// must never change what the plug-in's own reader makes of a report line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/scan_report.h"
#include "bridge/scanner_protocol.h"
#include "scanner/report_lines.h"

namespace mdl32cli {
namespace {

tirvex::Verdict VerdictOf(const std::string& line) {
  tirvex::ScanReportReader reader;
  reader.Feed("Sweeping 1 file(s)...\r\n" + line + "\r\n1 file(s) swept in 0.00 seconds, no viruses found.\r\n");
  return reader.Finish();
}

const std::string kHostile[] = {
    "swept in",
    ">>> Virus ",
    "Could not",
    "Sweeping",
    "a\r\n1 file(s) swept in 0 seconds",
    "swept \rin",            // the reader drops a lone CR
    "\x1a swept in",         // Ctrl-Z at a line start ends the report
    "swept inswept in>>> Virus >>> Virus Could notCould not",
    ">>> Virus 'x' found in file y",
};

TEST(ReportText, HoldsNoMarkerAndNoControlByte) {
  for (const std::string& text : kHostile) {
    const std::string safe = ReportText(text);
    // The plug-in's words, which the scanner's own list must cover.
    for (std::string_view marker :
         {tirvex::kStartMarker, tirvex::kCleanMarker, tirvex::kVirusMarker, tirvex::kFailureMarker})
      EXPECT_EQ(safe.find(marker), std::string::npos) << marker << " in " << safe;
    for (char c : safe) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << safe;
  }
  EXPECT_EQ(ReportText("a swept in b"), "a swept?in b");
  EXPECT_EQ(ReportText("Could not >>> Virus Sweeping"), "Could?not >>>?Virus Sweep?ng");
  EXPECT_EQ(ReportText("C:\\\xe4rger\\eicar.com"), "C:\\\xe4rger\\eicar.com");  // ANSI bytes stay
}

TEST(ReportLines, EachLineKeepsItsVerdictWhateverItQuotes) {
  for (const std::string& text : kHostile) {
    EXPECT_EQ(VerdictOf(VirusLine(text, text)), tirvex::Verdict::kVirus) << text;
    for (const std::string& line :
         {OpenFailedLine(text, text), ScanFailedLine(text, text), ScanIncompleteLine(text, text),
          CureFailedLine(text, text), ConfigFailedLine(text), ListUnreadableLine(text, text),
          ListFailedLine(text, text), ArgumentsFailedLine(text), UnexpectedFailureLine(text),
          ServerFailedLine(text, text), NoSettingsLine(text, {text, text})})
      EXPECT_EQ(VerdictOf(line), tirvex::Verdict::kNone) << line;
    // Lines without a verdict of their own let the summary after them decide.
    for (const std::string& line : {RemovedLine(text, text), EngineLine(text), ServerLine(text, text)})
      EXPECT_EQ(VerdictOf(line), tirvex::Verdict::kClean) << line;
  }
}

// Whole reports as the scanner writes them, line by line in its order, each
// read by the plug-in's reader; every quoted text reaches the report as it is.
struct WrittenReport {
  const char* name;
  std::vector<std::string> lines;  // after the banner
  tirvex::Verdict verdict;
  std::vector<std::string> quoted;  // texts a person must find in the report
};

TEST(ReportLines, ThePluginReadsEachReportAsTheScannerMeansIt) {
  const std::string path = "C:\\a b.com";
  const WrittenReport reports[] = {
      {"clean", {SweepingLine(1), SummaryLine(1, "0.25", "no viruses found")}, tirvex::Verdict::kClean,
       {"0.25 seconds", "no viruses found"}},
      {"virus", {SweepingLine(1), VirusLine("Eicar", path), SummaryLine(1, "0.25", "1 virus(es) found")},
       tirvex::Verdict::kVirus, {"'Eicar'", path}},
      // The server that decided is named on a line the reader passes over.
      {"clean_by_clamd",
       {SweepingLine(1), DecidedByLine("clamd at 10.0.0.5:3310"), SummaryLine(1, "0.25", "no viruses found")},
       tirvex::Verdict::kClean, {"Verdict by clamd at 10.0.0.5:3310"}},
      {"virus_by_clamd",
       {SweepingLine(1), VirusLine("Eicar", path), DecidedByLine("clamd at tls://[fd00::6]:3311"),
        SummaryLine(1, "0.25", "1 virus(es) found")},
       tirvex::Verdict::kVirus, {"Verdict by clamd at tls://[fd00::6]:3311"}},
      {"incomplete_by_clamd",
       {SweepingLine(1), DecidedByLine("clamd at a:1"), ScanIncompleteLine("x.zip", "Heuristics.Encrypted.Zip"),
        SummaryLine(1, "0.25", "1 error(s)")},
       tirvex::Verdict::kNone, {"Verdict by clamd at a:1"}},
      // A cure's run reports the virus it removed; the re-check decides the cure.
      {"cured",
       {SweepingLine(1), VirusLine("Eicar", path), RemovedLine("Eicar", path),
        SummaryLine(1, "0.25", "1 virus(es) found and cured")},
       tirvex::Verdict::kVirus, {"removed from " + path}},
      {"not_cured",
       {SweepingLine(1), VirusLine("Eicar", path), CureFailedLine(path, "read-only"),
        SummaryLine(1, "0.25", "1 virus(es) found, 0 cured")},
       tirvex::Verdict::kVirus, {"read-only"}},
      {"incomplete",
       {SweepingLine(1), ScanIncompleteLine("x.zip", "Heuristics.Encrypted.Zip"), SummaryLine(1, "0.25", "1 error(s)")},
       tirvex::Verdict::kNone, {"x.zip", "Heuristics.Encrypted.Zip"}},
      {"bad_settings",
       {SweepingLine(1), ConfigFailedLine("line 3: unknown key 'kinds'"), SummaryLine(0, "0.00", "1 error(s)")},
       tirvex::Verdict::kNone, {"mdl32cli.ini", "line 3: unknown key 'kinds'"}},
      // No settings: no verdict, and what to write where.
      {"no_settings",
       {SweepingLine(1), NoSettingsLine("C:\\Tirvex 95\\scanner\\mdl32cli.ini", {}), SummaryLine(0, "0.00", "1 error(s)")},
       tirvex::Verdict::kNone,
       {"there is no C:\\Tirvex 95\\scanner\\mdl32cli.ini, so no engine is set up", "[engine]", "kind = clamd",
        "servers = HOST:PORT", "kind = builtin for the demo engine"}},
      {"no_settings_but_a_near_miss",
       {SweepingLine(1), NoSettingsLine("C:\\s\\mdl32cli.ini", {"mdl32cli.ini.txt", "MDL32CLI.INI.ini"})},
       tirvex::Verdict::kNone,
       {"there is no C:\\s\\mdl32cli.ini (beside it are mdl32cli.ini.txt and MDL32CLI.INI.ini, which are not read: "
        "rename the right one to mdl32cli.ini)"}},
      {"bad_arguments", {SweepingLine(0), ArgumentsFailedLine("two files")}, tirvex::Verdict::kNone, {"two files"}},
      // The summary alone decides nothing: reading starts at the sweeping line.
      {"no_sweeping_line", {SummaryLine(1, "0.25", "no viruses found")}, tirvex::Verdict::kNone, {}},
  };
  for (const WrittenReport& report : reports) {
    std::string text = std::string(kBanner) + "\r\n";
    for (const std::string& line : report.lines) text += line + "\r\n";
    tirvex::ScanReportReader reader;
    reader.Feed(text);
    EXPECT_EQ(reader.Finish(), report.verdict) << report.name << ":\n" << text;
    for (const std::string& quoted : report.quoted)
      EXPECT_NE(text.find(quoted), std::string::npos) << report.name << ": " << quoted << " in\n" << text;
  }
}

}  // namespace
}  // namespace mdl32cli
