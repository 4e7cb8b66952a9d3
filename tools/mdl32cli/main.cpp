// mdl32cli.exe: a stand-in for the command-line scanner that the plug-in
// starts. It knows the standard anti-virus test file and the signatures of
// "signatures.txt" beside it, checks or cures the one file it is given, and
// writes a report the plug-in reads back.
//
// Exit code: 0 clean, 1 a virus was found (with -di: and cured), 2 an error
// (bad arguments, unreadable file or signature list, a cure that failed).
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/mdl32cli/command_line.h"
#include "tools/mdl32cli/file_io.h"
#include "tools/mdl32cli/options.h"
#include "tools/mdl32cli/report.h"
#include "tools/mdl32cli/signatures.h"

namespace mdl32cli {
namespace {

enum ExitCode { kClean = 0, kVirus = 1, kError = 2 };

constexpr char kBanner[] = "mdl32cli stand-in scanner 1.0";

std::string ExeFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\'));
}

// A missing list is no error: the test file is still known.
std::vector<Signature> LoadSignatures(std::string& error) {
  const std::string path = ExeFolder() + "\\" + kSignatureListName;
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  std::string text;
  std::string reason;
  if (!ReadWholeFile(path, text, reason)) {
    error = "Could not read the signature list " + ReportText(path) + " (" + reason + ")";
    return {};
  }
  try {
    return ParseSignatureList(text);
  } catch (const SignatureListError& e) {
    error = "Could not use the signature list " + ReportText(path) + ": " + ReportText(e.what());
    return {};
  }
}

class Timer {
 public:
  Timer() { QueryPerformanceCounter(&start_); }
  std::string Seconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency.QuadPart));
    return text;
  }

 private:
  LARGE_INTEGER start_;
};

std::string Summary(const Timer& timer, int files, const std::string& outcome) {
  return std::to_string(files) + " file(s) swept in " + timer.Seconds() + " seconds, " + outcome + ".";
}

int Sweep(const ScanOptions& options, Report& report, const Timer& timer) {
  const std::string path = ReportText(options.file);
  std::string error;
  const std::vector<Signature> signatures = LoadSignatures(error);
  if (!error.empty()) {
    report.Line(error);
    report.Line(Summary(timer, 0, "1 error(s)"));
    return kError;
  }
  std::string content;
  if (!ReadWholeFile(options.file, content, error)) {
    report.Line("Could not open " + path + " (" + error + ")");
    report.Line(Summary(timer, 0, "1 error(s)"));
    return kError;
  }

  std::vector<Detection> found = Detect(content, signatures);
  if (found.empty()) {
    report.Line(Summary(timer, 1, "no viruses found"));
    return kClean;
  }
  for (const Detection& detection : found)
    report.Line(">>> Virus '" + detection.name + "' found in file " + path);
  if (!options.cure) {
    report.Line(Summary(timer, 1, std::to_string(found.size()) + " virus(es) found"));
    return kVirus;
  }

  // Cutting one signature out may join bytes into another, so cure until
  // nothing is found; every pass makes the content shorter.
  std::vector<std::string> removed;
  while (!found.empty()) {
    content = Remove(content, found.front());
    removed.push_back(found.front().name);
    found = Detect(content, signatures);
  }
  if (!ReplaceFileContent(options.file, content, error)) {
    report.Line("Could not cure " + path + ": " + ReportText(error));
    report.Line(Summary(timer, 1, "virus(es) found, 0 cured"));
    return kError;
  }
  for (const std::string& name : removed) report.Line("Virus '" + name + "' removed from " + path);
  report.Line(Summary(timer, 1, std::to_string(removed.size()) + " virus(es) found and cured"));
  return kVirus;
}

int Run() {
  const Timer timer;
  const std::vector<std::string> arguments = SplitCommandLine(GetCommandLineA());
  std::string reportPath;
  ScanOptions options;
  std::string argumentError;
  try {
    options = ParseOptions(arguments, reportPath);
  } catch (const ArgumentError& e) {
    argumentError = e.what();
  }

  Report report;
  std::string error;
  if (!report.Open(reportPath, error)) {
    std::fprintf(stderr, "mdl32cli: %s\n", error.c_str());
    return kError;
  }
  report.Line(kBanner);
  if (!argumentError.empty()) {
    report.Line("Sweeping 0 file(s)...");
    report.Line("Could not understand the arguments: " + ReportText(argumentError));
    report.Line("Usage: mdl32cli [-f -s -nc -nb -all -ss -mac] [-di] [-p=REPORT] FILE");
    return kError;
  }
  report.Line("Sweeping 1 file(s)...");
  return Sweep(options, report, timer);
}

}  // namespace
}  // namespace mdl32cli

int main() {
  try {
    return mdl32cli::Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mdl32cli: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "mdl32cli: unexpected failure\n");
  }
  return 2;
}
