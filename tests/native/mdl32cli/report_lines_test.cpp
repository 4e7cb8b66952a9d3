// Texts from outside (file names, signature and engine names, error reasons)
// must never change what the plug-in's own reader makes of a report line.
#include <gtest/gtest.h>

#include <string>

#include "bridge/scan_report.h"
#include "mdl32cli/report_lines.h"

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
    for (const char* marker : {"Sweeping", "swept in", ">>> Virus ", "Could not"})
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
          ServerFailedLine(text, text)})
      EXPECT_EQ(VerdictOf(line), tirvex::Verdict::kNone) << line;
    // Lines without a verdict of their own let the summary after them decide.
    for (const std::string& line : {RemovedLine(text, text), EngineLine(text), ServerLine(text, text)})
      EXPECT_EQ(VerdictOf(line), tirvex::Verdict::kClean) << line;
  }
}

TEST(ReportLines, ReadAsThePluginExpects) {
  EXPECT_EQ(SweepingLine(1), "Sweeping 1 file(s)...");
  EXPECT_EQ(SummaryLine(1, "0.25", "no viruses found"), "1 file(s) swept in 0.25 seconds, no viruses found.");
  EXPECT_EQ(VirusLine("Eicar", "C:\\a b.com"), ">>> Virus 'Eicar' found in file C:\\a b.com");
  EXPECT_EQ(ScanIncompleteLine("x.zip", "Heuristics.Encrypted.Zip"),
            "Could not scan x.zip completely: Heuristics.Encrypted.Zip");
  EXPECT_EQ(ConfigFailedLine("line 3: unknown key 'kinds'"), "Could not use mdl32cli.ini: line 3: unknown key 'kinds'");
}

}  // namespace
}  // namespace mdl32cli
